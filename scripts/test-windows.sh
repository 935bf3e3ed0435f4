#!/usr/bin/env bash
# Cross-builds the plug-in for Windows and tests it:
# - x86-64: the plug-in, the emulator, the test programs and the host tool,
#   whose tests ctest runs under wine64 in a wine prefix of the build's own;
# - x86 (32-bit): the plug-in only, whose export, import and version tables
#   are checked; there is no 32-bit wine here, so it is not run.
# Build folders: $ZOCAP_WIN64_BUILD and $ZOCAP_WIN32_BUILD (default
# build-win64 and build-win32 at the top of the repository).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
win64=${ZOCAP_WIN64_BUILD:-$root/build-win64}
win32=${ZOCAP_WIN32_BUILD:-$root/build-win32}
jobs=${ZOCAP_JOBS:-$(nproc)}
wineboot_timeout=${ZOCAP_WINEBOOT_TIMEOUT:-600}

phase_start=$SECONDS
phase() {
  echo "== $1 ($((SECONDS - phase_start)) s since start)"
}

configure() {
  local build=$1
  shift
  local generator=()
  if [ ! -f "$build/CMakeCache.txt" ] && command -v ninja >/dev/null; then generator=(-G Ninja); fi
  cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
}

# What the toolchain's emulator command gives every program ctest runs.
export WINEPREFIX=$win64/wineprefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

# The first start of wine creates the prefix; done once, here, so that tests
# started in parallel never race to create it.
prepare_wine_prefix() {
  mkdir -p "$win64"
  # A prefix whose creation was interrupted is made again from scratch.
  if [ ! -f "$WINEPREFIX/.created" ]; then
    phase "creating the wine prefix $WINEPREFIX"
    rm -rf "$WINEPREFIX"
    if ! timeout "$wineboot_timeout" wine wineboot --init >"$win64/wineboot.log" 2>&1; then
      wineserver --kill || true
      cat "$win64/wineboot.log" >&2
      echo "wineboot failed or did not finish within ${wineboot_timeout} s" >&2
      exit 1
    fi
    touch "$WINEPREFIX/.created"
  fi
  # One server for the whole run instead of one per test program; it answers
  # 2 when one is already running.
  wineserver --persistent || true
  # Wine's own services start with the first program run in the prefix and
  # inherit its standard streams; started here, they hold none of ctest's
  # pipes, which ctest would otherwise wait on until its time-out.
  wine cmd /c exit </dev/null >"$win64/wine-services.log" 2>&1 || true
  trap 'wineserver --kill || true' EXIT
  # The prefix's services start now, not with the first test, whose output
  # pipe they would hold open after it ends, leaving ctest waiting for it.
  wine wineboot < /dev/null > "$win64/wineboot-start.log" 2>&1 || true
}

phase "x86-64: configure and build"
configure "$win64" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake"
prepare_wine_prefix
cmake --build "$win64" -j "$jobs"

phase "x86-64: tests under wine64"
ctest --test-dir "$win64" --output-on-failure -j "$jobs" --timeout 900

phase "x86: configure and build the plug-in"
configure "$win32" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-i686.cmake" \
  -DZOCAP_BUILD_TESTS=OFF -DZOCAP_BUILD_TOOLS=OFF
cmake --build "$win32" -j "$jobs" --target ZoCaptureFutronic ftrScanAPI_tracer

phase "x86: export, import and version checks"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$win32/CMakeCache.txt")
cmake -DDLL="$win32/ZoCaptureFutronic.dll" -DOBJDUMP=i686-w64-mingw32-objdump -DVERSION="$version" \
  -P "$root/tests/windows/CheckDll.cmake"
entry_points=$(grep -o 'X([A-Za-z0-9_]*, *ftrScan[A-Za-z]*' "$root/scanner/ScanApi.h" | sed 's/.*\(ftrScan[A-Za-z]*\)$/\1/' | paste -sd ';')
cmake -DDLL="$win32/tracer/lib/ftrScanAPI.dll" -DOBJDUMP=i686-w64-mingw32-objdump -DEXPORTS="$entry_points" \
  -P "$root/tests/windows/CheckExports.cmake"

phase "Windows builds and tests passed"
