#!/usr/bin/env bash
# Cross-builds the plug-in for Windows and tests it, for x86-64 and for x86
# (32-bit) alike: the plug-in, the emulator and its variants, every test
# program and the host tool, whose tests ctest runs under wine in a wine
# prefix of the build's own (64-bit for x86-64, 32-bit for x86). The x86 tree
# also builds the emulator in the __stdcall convention, with plain names and
# with MinGW's and MSVC's decorated names, and runs the end-to-end programs
# against each.
# Build folders: $ZOCAP_WIN64_BUILD and $ZOCAP_WIN32_BUILD (default win64
# and win32 under the build root, scripts/lib.sh).
set -euo pipefail
# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
root=$zocap_root
win64=${ZOCAP_WIN64_BUILD:-$(build_folder win64)}
win32=${ZOCAP_WIN32_BUILD:-$(build_folder win32)}

# shellcheck source=wine-prefix.sh
source "$root/scripts/wine-prefix.sh"

# What the toolchains' emulator commands give every program ctest runs.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

stop_wine_servers() {
  for build in "$win64" "$win32"; do
    if [ -d "$build/wineprefix" ]; then WINEPREFIX=$build/wineprefix wineserver --kill 2>/dev/null || true; fi
  done
}
trap stop_wine_servers EXIT

# build_and_test label build toolchain winearch [cmake options...]
build_and_test() {
  local label=$1 build=$2 toolchain=$3 arch=$4
  shift 4
  section "$label: configure and build"
  # Every part on, whatever an earlier configure of the folder left.
  prepare_wine_prefix "$build/wineprefix" "$arch"
  configure_and_build "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$toolchain" -DZOCAP_BUILD_TESTS=ON \
    -DZOCAP_BUILD_TOOLS=ON "$@"
  if [ "$arch" = win32 ]; then
    # The x86 tracer exports every entry point by its plain name.
    section "$label: the tracer's exports"
    local entry_points
    entry_points=$(grep -o 'X([A-Za-z0-9_]*, *ftrScan[A-Za-z]*' "$root/scanner/ScanApi.h" |
      sed 's/.*\(ftrScan[A-Za-z]*\)$/\1/' | paste -sd ';')
    cmake -DDLL="$build/tracer/lib/ftrScanAPI.dll" -DOBJDUMP=i686-w64-mingw32-objdump -DEXPORTS="$entry_points" \
      -P "$root/tests/windows/CheckExports.cmake"
  fi
  "$root/scripts/check-test-areas.sh" "$build" windows
  section "$label: tests under wine ($arch prefix)"
  ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$jobs" --timeout 900
  section "$label: passed"
}

# The two architectures build and run side by side: the tests spend much of
# their time waiting on the emulated scanner, so together they use the cores
# that one would leave idle. Each line is labelled with its architecture.
(build_and_test x86-64 "$win64" mingw-w64-x86_64.cmake win64 2>&1 | sed -u 's/^/[x86-64] /') &
x86_64_run=$!
(build_and_test x86 "$win32" mingw-w64-i686.cmake win32 -DZOCAP_BUILD_BENCH=ON 2>&1 | sed -u 's/^/[x86] /') &
x86_run=$!
failed=()
wait "$x86_64_run" || failed+=(x86-64)
wait "$x86_run" || failed+=(x86)
if [ ${#failed[@]} -ne 0 ]; then
  echo "Windows builds or tests failed: ${failed[*]}" >&2
  exit 1
fi
section "Windows builds and tests passed"
