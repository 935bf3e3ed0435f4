#!/usr/bin/env bash
# Sets up and runs every test: the Linux build, the sanitizer builds with the
# stress, fault, fuzz and soak runs, the Windows build under wine, and the
# release archives. Build folders: under the build root (scripts/lib.sh).
set -euo pipefail
# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
cd "$zocap_root"

scripts/setup.sh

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
linux_build=$(build_folder linux)
# The benchmarks are built, so they keep building, but not run: speed is
# measured by bench/run.sh, never asserted here.
configure_and_build "$linux_build" -DZOCAP_BUILD_BENCH=ON
run_stage scripts/check-test-areas.sh "$linux_build" linux
# The plain build watches the resident size over as long a soak as the
# sanitizer build watches leaks.
ZOCAP_SOAK_SECONDS=${ZOCAP_SOAK_SECONDS:-60} ctest --test-dir "$linux_build" --output-on-failure --no-tests=error -j "$jobs" \
  --timeout 300
grep -h '^soak' "$linux_build/Testing/Temporary/LastTest.log" || true

section "Lock annotations checked by clang's thread-safety analysis"
configure_and_build "$(build_folder thread-safety)" -DCMAKE_CXX_COMPILER=clang++ -DZOCAP_THREAD_SAFETY_ANALYSIS=ON \
  -DZOCAP_BUILD_TOOLS=ON -DZOCAP_BUILD_TESTS=OFF -DZOCAP_BUILD_EXAMPLES=OFF --target ZoCaptureFutronic zocap

section "Sanitizers, stress, faults, fuzzing and soak"
run_stage scripts/test-reliability.sh

section "Windows builds and tests under wine"
run_stage scripts/test-windows.sh

section "Release archives: written, unpacked and run"
# The builds above, reused: the Windows ones keep their debug information
# for the release's separate debug files.
ZOCAP_RELEASE_LINUX_BUILD=$linux_build \
  ZOCAP_RELEASE_WIN64_BUILD=${ZOCAP_WIN64_BUILD:-$(build_folder win64)} \
  ZOCAP_RELEASE_WIN32_BUILD=${ZOCAP_WIN32_BUILD:-$(build_folder win32)} \
  run_stage scripts/test-release.sh

section "All tests passed"
