#!/usr/bin/env bash
# Sets up and runs every test: the Linux build, the sanitizer builds with the
# stress, fault, fuzz and soak runs, the Windows build under wine, and the
# release archives.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

scripts/setup.sh

jobs=$(nproc)
started=$(date +%s)
section() { printf '\n==== %s (%ss)\n' "$1" "$(( $(date +%s) - started ))"; }

section "Analysers: the plug-in's own code warning-free and clean under clang-tidy"
scripts/test-gates.sh

section "Linux build and tests"
# The benchmarks are built, so they keep building, but not run: speed is
# measured by bench/run.sh, never asserted here.
cmake -S . -B build/linux -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZOCAP_BUILD_BENCH=ON > /dev/null
cmake --build build/linux -j "$jobs"
# The plain build watches the resident size over as long a soak as the
# sanitizer build watches leaks.
ZOCAP_SOAK_SECONDS=${ZOCAP_SOAK_SECONDS:-60} ctest --test-dir build/linux --output-on-failure --no-tests=error -j "$jobs" --timeout 300
grep -h '^soak' build/linux/Testing/Temporary/LastTest.log || true

if [ -x scripts/test-reliability.sh ]; then
  section "Sanitizers, stress, faults, fuzzing and soak"
  scripts/test-reliability.sh
fi

if [ -x scripts/test-windows.sh ]; then
  section "Windows builds and tests under wine"
  scripts/test-windows.sh
fi

if [ -x scripts/test-release.sh ]; then
  section "Release archives: written, unpacked and run"
  # The builds above, reused: the Windows ones keep their debug information
  # for the release's separate debug files.
  ZOCAP_RELEASE_LINUX_BUILD=$root/build/linux \
    ZOCAP_RELEASE_WIN64_BUILD=${ZOCAP_WIN64_BUILD:-$root/build-win64} \
    ZOCAP_RELEASE_WIN32_BUILD=${ZOCAP_WIN32_BUILD:-$root/build-win32} \
    scripts/test-release.sh
fi

section "All tests passed"
