#!/usr/bin/env bash
# Reliability runs, each in its own build folder, failing on any fault:
#   1. the whole test suite with AddressSanitizer, UndefinedBehaviorSanitizer
#      and LeakSanitizer, including the stress test, the fault matrix and the
#      two soaks sized by time;
#   2. with ThreadSanitizer, every test that runs the monitor thread beside
#      host threads (only those: the rest is covered by the first build);
#   3. the libFuzzer targets, each for a bounded time, from the committed
#      corpora.
# Knobs (environment): ZOCAP_STRESS_SECONDS (10), ZOCAP_SOAK_SECONDS (60) or
# ZOCAP_SOAK_CYCLES (cycles instead of time, e.g. 1000), ZOCAP_FUZZ_SECONDS (30),
# ZOCAP_RELIABILITY_JOBS (the number of processors).
#
# The sanitizer builds use gcc: its runtimes are shared libraries, so the test
# program, the plug-in it loads by path and the emulated scanner library the
# plug-in loads by name all resolve against the one runtime that the program
# links first. (clang links its runtime statically into programs only, and the
# plug-in is linked with --no-undefined.) The fuzz targets are clang's.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

jobs=${ZOCAP_RELIABILITY_JOBS:-$(nproc)}
export ZOCAP_STRESS_SECONDS=${ZOCAP_STRESS_SECONDS:-10}
export ZOCAP_SOAK_SECONDS=${ZOCAP_SOAK_SECONDS:-60}
fuzz_seconds=${ZOCAP_FUZZ_SECONDS:-30}

# Every report ends the process with a failing status; nothing is recovered.
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=0:exitcode=23:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
export LSAN_OPTIONS="exitcode=23"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:exitcode=24"
export TSAN_OPTIONS="halt_on_error=1:exitcode=66:second_deadlock_stack=1"

started=$(date +%s)
section() { printf '\n==== reliability: %s (%ss)\n' "$1" "$(( $(date +%s) - started ))"; }

# A report in a process whose status a test does not pass on still fails the run.
no_sanitizer_reports() {
  local log=$1
  if grep -En 'ERROR: (Address|Leak|Thread)Sanitizer|WARNING: ThreadSanitizer|SUMMARY: (Address|Leak|Thread|UndefinedBehavior)Sanitizer|runtime error:' "$log"; then
    echo "sanitizer reports in $log" >&2
    return 1
  fi
}

configure() {
  local dir=$1; shift
  mkdir -p "$dir"
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" > "$dir/configure.log" 2>&1 ||
    { cat "$dir/configure.log"; return 1; }
}

section "AddressSanitizer + UndefinedBehaviorSanitizer + LeakSanitizer build, whole suite"
configure build-asan -DCMAKE_CXX_COMPILER=g++ -DZOCAP_SANITIZE=address,undefined
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure --no-tests=error -j "$jobs" --timeout 1800
no_sanitizer_reports build-asan/Testing/Temporary/LastTest.log

section "ThreadSanitizer build: the stop signal and every test that runs the monitor thread"
configure build-tsan -DCMAKE_CXX_COMPILER=g++ -DZOCAP_SANITIZE=thread -DZOCAP_BUILD_TOOLS=OFF
cmake --build build-tsan -j "$jobs" --target reliability_threaded
# ThreadSanitizer maps its shadow at fixed addresses; some kernels randomise
# mappings over more bits than it expects, which layout randomisation off avoids.
tsan_prefix=()
if setarch "$(uname -m)" -R true 2> /dev/null; then tsan_prefix=(setarch "$(uname -m)" -R); fi
# Its soaks run shorter: they are there for the races, the leaks are the
# first build's.
ZOCAP_SOAK_SECONDS=10 "${tsan_prefix[@]}" ctest --test-dir build-tsan --output-on-failure --no-tests=error -j "$jobs" \
  --timeout 1800 -R '^(platform|boundary|boundary_host_threading|engine|engine_loop_state|engine_defaults|engine_parameters|reliability_(stress|soak_.*|faults_.*|corpus_device))$'
no_sanitizer_reports build-tsan/Testing/Temporary/LastTest.log

section "libFuzzer targets, ${fuzz_seconds} s each"
configure build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DZOCAP_BUILD_FUZZ=ON -DZOCAP_BUILD_TESTS=OFF \
  -DZOCAP_BUILD_TOOLS=OFF
fuzz_targets=(tokenize set_parameters scenario device trace_converter wsq_decoder an2k_reader png_reader iso_record)
cmake --build build-fuzz -j "$jobs" --target "${fuzz_targets[@]/#/fuzz_}"
fuzz_pids=()
for target in "${fuzz_targets[@]}"; do
  work=build-fuzz/corpus/$target
  mkdir -p "$work" build-fuzz/artifacts
  # New inputs go to the first directory; the committed corpus stays as it is.
  build-fuzz/fuzz/fuzz_$target -max_total_time="$fuzz_seconds" -timeout=60 -print_final_stats=1 \
    -artifact_prefix="build-fuzz/artifacts/$target-" "$work" "fuzz/corpus/$target" \
    > "build-fuzz/fuzz_$target.log" 2>&1 &
  fuzz_pids+=($!)
done
fuzz_failed=0
for i in "${!fuzz_pids[@]}"; do
  wait "${fuzz_pids[$i]}" || fuzz_failed=1
done
for target in "${fuzz_targets[@]}"; do
  log=build-fuzz/fuzz_$target.log
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  echo "fuzz_$target: ${runs:-?} executions in ${fuzz_seconds} s"
  if ! grep -q '^Done ' "$log" || ! no_sanitizer_reports "$log"; then
    tail -n 40 "$log"
    fuzz_failed=1
  fi
done
[ "$fuzz_failed" -eq 0 ] || { echo "a fuzz target failed; inputs in build-fuzz/artifacts" >&2; exit 1; }

section "Figures"
grep -h -E '^(stress|soak)' build-asan/Testing/Temporary/LastTest.log build-tsan/Testing/Temporary/LastTest.log || true
for target in "${fuzz_targets[@]}"; do
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "build-fuzz/fuzz_$target.log" | tail -1)
  echo "fuzz_$target: ${runs} executions, no crash, no report"
done
section "Reliability runs passed"
