#!/usr/bin/env bash
# Shows that the release is reproducible: scripts/release.sh run from two
# clean clones of one commit, in different folders, one after the other, with
# different umasks and time zones, writes the same archives and SHA256SUMS.
# Where they differ, diffoscope shows where.
#
#   scripts/check-reproducible.sh [COMMIT]       two clones of COMMIT (HEAD)
#   scripts/check-reproducible.sh --against DIST one clean copy of this
#       checkout's sources, committed or not, built from scratch and compared
#       with DIST, which scripts/release.sh wrote from this checkout. The
#       release test runs this: its own release is the first of the two.
#
# Work folder: $ZOCAP_REPRO_DIR (default repro under the build root,
# scripts/lib.sh); $ZOCAP_JOBS as in scripts/release.sh.
set -euo pipefail
# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
root=$zocap_root
work=${ZOCAP_REPRO_DIR:-$(build_folder repro)}

fail() {
  echo "check-reproducible: $*" >&2
  exit 1
}

# release SOURCE DIST UMASK TIME_ZONE: scripts/release.sh of SOURCE, from
# scratch in SOURCE's own build folders, unsigned, into DIST; its output in
# DIST.log.
release() {
  local source=$1 dist=$2 mask=$3 zone=$4
  echo "== releasing $source (umask $mask, TZ $zone)"
  mkdir -p "$(dirname "$dist")"
  if ! (umask "$mask" && cd "$source" &&
        env -u ZOCAP_BUILD_ROOT -u ZOCAP_RELEASE_LINUX_BUILD -u ZOCAP_RELEASE_WIN64_BUILD -u ZOCAP_RELEASE_WIN32_BUILD \
          -u ZOCAP_SIGN_PKCS12 -u ZOCAP_SIGN_PASSWORD_FILE -u ZOCAP_SIGN_TIMESTAMP_URL \
          TZ="$zone" ZOCAP_DIST="$dist" scripts/release.sh) > "$dist.log" 2>&1; then
    tail -n 40 "$dist.log" >&2
    fail "the release of $source failed; its log is $dist.log"
  fi
}

# show_difference FIRST SECOND: where two files differ.
show_difference() {
  local report
  report=$work/$(basename "$1").diffoscope.txt
  if command -v diffoscope > /dev/null; then
    timeout 900 diffoscope --no-progress --text "$report" "$1" "$2" > /dev/null 2>&1 || true
    echo "-- $(basename "$1") differs; diffoscope says (all of it in $report):"
    head -n 150 "$report"
  else
    echo "-- $(basename "$1") differs at:"
    cmp -l "$1" "$2" | head -n 20
    echo "(install diffoscope to see where in the files)"
  fi
}

# compare FIRST_DIST SECOND_DIST
compare() {
  local first=$1 second=$2 name dist
  for dist in "$first" "$second"; do
    (cd "$dist" && sha256sum --quiet -c SHA256SUMS) || fail "$dist/SHA256SUMS does not match its archives"
  done
  if cmp -s "$first/SHA256SUMS" "$second/SHA256SUMS"; then
    echo "reproducible: both releases have this SHA256SUMS:"
    cat "$first/SHA256SUMS"
    return 0
  fi
  echo "NOT reproducible: the SHA256SUMS differ:"
  diff "$first/SHA256SUMS" "$second/SHA256SUMS" || true
  while read -r _ name; do
    if [ ! -f "$second/$name" ]; then
      echo "-- $name is missing from $second"
    elif ! cmp -s "$first/$name" "$second/$name"; then
      show_difference "$first/$name" "$second/$name"
    fi
  done < "$first/SHA256SUMS"
  return 1
}

# copy_sources DESTINATION: this checkout's files that git does not ignore.
copy_sources() {
  mkdir -p "$1"
  git -C "$root" ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' file; do
      [ -e "$root/$file" ] && printf '%s\0' "$file"
    done |
    tar -C "$root" --null -T - -cf - | tar -C "$1" -xf -
}

rm -rf "$work"
mkdir -p "$work"
if [ "${1:-}" = --against ]; then
  [ -n "${2:-}" ] && [ -f "$2/SHA256SUMS" ] || fail "--against needs a folder written by scripts/release.sh"
  against=$(cd "$2" && pwd)
  # The copy has no history: it takes the time the first release took.
  SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct)}
  export SOURCE_DATE_EPOCH
  (umask 077 && copy_sources "$work/copy/of/the/sources")
  release "$work/copy/of/the/sources" "$work/dist" 077 Pacific/Kiritimati
  compare "$against" "$work/dist"
  exit
fi

commit=$(git -C "$root" rev-parse --verify "${1:-HEAD}^{commit}") || fail "${1:-HEAD} is not a commit"
unset SOURCE_DATE_EPOCH
clone() {
  git clone --quiet --no-hardlinks --no-checkout "$root" "$1"
  git -C "$1" checkout --quiet --detach "$commit"
}
(umask 022 && clone "$work/first")
release "$work/first" "$work/first-dist" 022 UTC
(umask 077 && clone "$work/the/second/clone")
release "$work/the/second/clone" "$work/second-dist" 077 Pacific/Kiritimati
compare "$work/first-dist" "$work/second-dist"
