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

# Every stage's script must be there and runnable: a lost file or run bit
# fails the run instead of skipping the stage.
run_stage() {
  local script=$1
  if [ ! -f "$script" ] || [ ! -x "$script" ]; then
    echo "$script is missing or not executable" >&2
    exit 1
  fi
  "$@"
}

section "Analysers: the plug-in's own code warning-free and clean under clang-tidy"
run_stage scripts/test-gates.sh

section "Linux build and tests"
# The benchmarks are built, so they keep building, but not run: speed is
# measured by bench/run.sh, never asserted here.
cmake -S . -B build/linux -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZOCAP_BUILD_BENCH=ON > /dev/null
cmake --build build/linux -j "$jobs"
run_stage scripts/check-test-areas.sh build/linux binding boundary emulator engine example imaging info install platform quality \
  reliability tool trace tracer matcher
# The plain build watches the resident size over as long a soak as the
# sanitizer build watches leaks.
ZOCAP_SOAK_SECONDS=${ZOCAP_SOAK_SECONDS:-60} ctest --test-dir build/linux --output-on-failure --no-tests=error -j "$jobs" --timeout 300
grep -h '^soak' build/linux/Testing/Temporary/LastTest.log || true

section "Lock annotations checked by clang's thread-safety analysis"
cmake -S . -B build/thread-safety -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DZOCAP_THREAD_SAFETY_ANALYSIS=ON -DZOCAP_BUILD_TOOLS=ON -DZOCAP_BUILD_TESTS=OFF -DZOCAP_BUILD_EXAMPLES=OFF > /dev/null
cmake --build build/thread-safety -j "$jobs" --target ZoCaptureFutronic zocap

section "Sanitizers, stress, faults, fuzzing and soak"
run_stage scripts/test-reliability.sh

section "Windows builds and tests under wine"
run_stage scripts/test-windows.sh

section "Release archives: written, unpacked and run"
# The builds above, reused: the Windows ones keep their debug information
# for the release's separate debug files.
ZOCAP_RELEASE_LINUX_BUILD=$root/build/linux \
  ZOCAP_RELEASE_WIN64_BUILD=${ZOCAP_WIN64_BUILD:-$root/build-win64} \
  ZOCAP_RELEASE_WIN32_BUILD=${ZOCAP_WIN32_BUILD:-$root/build-win32} \
  run_stage scripts/test-release.sh

section "All tests passed"
