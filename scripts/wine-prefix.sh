# Sourced by the scripts that run Windows programs under wine.
#
# prepare_wine_prefix PREFIX ARCH: creates the prefix once (again from scratch
# when its creation was interrupted), so that programs started in parallel
# never race to create it, then starts one server for the whole run instead
# of one per program. A server already running (wineboot's, or one left by
# an earlier run) would only answer that it runs and then exit after its last
# client, under the next program: it is stopped first. The server and the
# prefix's services outlive the caller's output, so they get none, or they
# would hold it open after the programs end; starting a program brings the
# services up now rather than under a test.
prepare_wine_prefix() {
  local prefix=$1 arch=$2
  local log
  log=$(dirname "$prefix")/wineboot.log
  mkdir -p "$(dirname "$prefix")"
  if [ ! -f "$prefix/.created" ]; then
    echo "== creating the $arch wine prefix $prefix"
    rm -rf "$prefix"
    if ! WINEPREFIX=$prefix WINEARCH=$arch timeout "${ZOCAP_WINEBOOT_TIMEOUT:-600}" wine wineboot --init \
      </dev/null >"$log" 2>&1; then
      WINEPREFIX=$prefix wineserver --kill || true
      cat "$log" >&2
      echo "wineboot failed or did not finish within ${ZOCAP_WINEBOOT_TIMEOUT:-600} s" >&2
      exit 1
    fi
    touch "$prefix/.created"
  fi
  WINEPREFIX=$prefix wineserver --kill </dev/null >/dev/null 2>&1 || true
  WINEPREFIX=$prefix wineserver --wait </dev/null >/dev/null 2>&1 || true
  WINEPREFIX=$prefix wineserver --persistent </dev/null >/dev/null 2>&1
  WINEPREFIX=$prefix WINEARCH=$arch wine cmd /c exit </dev/null >/dev/null 2>&1 || true
}
