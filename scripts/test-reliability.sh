#!/usr/bin/env bash
# Reliability runs, each in its own build folder (asan, tsan, fuzz under the
# build root, scripts/lib.sh), failing on any fault:
#   1. the whole test suite with AddressSanitizer, UndefinedBehaviorSanitizer
#      and LeakSanitizer, including the stress test, the fault matrix and the
#      two soaks sized by time;
#   2. with ThreadSanitizer, every test that runs the monitor thread beside
#      host threads (only those, as tests/areas.txt names them: the rest is
#      covered by the first build);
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
# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
cd "$zocap_root"

jobs=${ZOCAP_RELIABILITY_JOBS:-$jobs}
export ZOCAP_STRESS_SECONDS=${ZOCAP_STRESS_SECONDS:-10}
export ZOCAP_SOAK_SECONDS=${ZOCAP_SOAK_SECONDS:-60}
fuzz_seconds=${ZOCAP_FUZZ_SECONDS:-30}

# Every report ends the process with a failing status; nothing is recovered.
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=0:exitcode=23:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
export LSAN_OPTIONS="exitcode=23"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:exitcode=24"
export TSAN_OPTIONS="halt_on_error=1:exitcode=66:second_deadlock_stack=1"

section_label=reliability

# A report in a process whose status a test does not pass on still fails the run.
no_sanitizer_reports() {
  local log=$1
  if grep -En 'ERROR: (Address|Leak|Thread)Sanitizer|WARNING: ThreadSanitizer|SUMMARY: (Address|Leak|Thread|UndefinedBehavior)Sanitizer|runtime error:' "$log"; then
    echo "sanitizer reports in $log" >&2
    return 1
  fi
}

asan=$(build_folder asan)
tsan=$(build_folder tsan)
fuzz=$(build_folder fuzz)

section "AddressSanitizer + UndefinedBehaviorSanitizer + LeakSanitizer build, whole suite"
configure_and_build "$asan" -DCMAKE_CXX_COMPILER=g++ -DZOCAP_SANITIZE=address,undefined
ctest --test-dir "$asan" --output-on-failure --no-tests=error -j "$jobs" --timeout 1800
no_sanitizer_reports "$asan/Testing/Temporary/LastTest.log"

section "ThreadSanitizer build: the stop signal and every test that runs the monitor thread"
configure_and_build "$tsan" -DCMAKE_CXX_COMPILER=g++ -DZOCAP_SANITIZE=thread -DZOCAP_BUILD_TOOLS=OFF \
  --target reliability_threaded
# ThreadSanitizer maps its shadow at fixed addresses; some kernels randomise
# mappings over more bits than it expects, which layout randomisation off avoids.
tsan_prefix=()
if setarch "$(uname -m)" -R true 2> /dev/null; then tsan_prefix=(setarch "$(uname -m)" -R); fi
# Its soaks run shorter: they are there for the races, the leaks are the
# first build's.
ZOCAP_SOAK_SECONDS=10 "${tsan_prefix[@]}" ctest --test-dir "$tsan" --output-on-failure --no-tests=error -j "$jobs" \
  --timeout 1800 -R "$(thread_sanitizer_tests)"
no_sanitizer_reports "$tsan/Testing/Temporary/LastTest.log"

section "libFuzzer targets, ${fuzz_seconds} s each"
fuzz_targets=(tokenize set_parameters scenario device trace_converter host_steps wsq_decoder an2k_reader png_reader iso_record)
configure_and_build "$fuzz" -DCMAKE_CXX_COMPILER=clang++ -DZOCAP_BUILD_FUZZ=ON -DZOCAP_BUILD_TESTS=OFF \
  -DZOCAP_BUILD_TOOLS=OFF --target "${fuzz_targets[@]/#/fuzz_}"
fuzz_pids=()
for target in "${fuzz_targets[@]}"; do
  work=$fuzz/corpus/$target
  mkdir -p "$work" "$fuzz/artifacts"
  # New inputs go to the first directory; the committed corpus stays as it is.
  "$fuzz/fuzz/fuzz_$target" -max_total_time="$fuzz_seconds" -timeout=60 -print_final_stats=1 \
    -artifact_prefix="$fuzz/artifacts/$target-" "$work" "fuzz/corpus/$target" \
    > "$fuzz/fuzz_$target.log" 2>&1 &
  fuzz_pids+=($!)
done
fuzz_failed=0
for i in "${!fuzz_pids[@]}"; do
  wait "${fuzz_pids[$i]}" || fuzz_failed=1
done
for target in "${fuzz_targets[@]}"; do
  log=$fuzz/fuzz_$target.log
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  echo "fuzz_$target: ${runs:-?} executions in ${fuzz_seconds} s"
  if ! grep -q '^Done ' "$log" || ! no_sanitizer_reports "$log"; then
    tail -n 40 "$log"
    fuzz_failed=1
  fi
done
[ "$fuzz_failed" -eq 0 ] || { echo "a fuzz target failed; inputs in $fuzz/artifacts" >&2; exit 1; }

section "Figures"
grep -h -E '^(stress|soak)' "$asan/Testing/Temporary/LastTest.log" "$tsan/Testing/Temporary/LastTest.log" || true
for target in "${fuzz_targets[@]}"; do
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$fuzz/fuzz_$target.log" | tail -1)
  echo "fuzz_$target: ${runs} executions, no crash, no report"
done
section "Reliability runs passed"
