#!/usr/bin/env bash
# Builds the benchmarks (Release, in build-bench) and runs them over the
# emulated scanner: first the Google Benchmark targets, then the system
# figures, then CPU time, wake-ups, pacing and start-up side by side with the
# plug-in as it was before the loop's pauses became waits on the stop signal
# (built from that commit). Results are kept in build-bench/results/.
#   bench/run.sh            the full run (about ten minutes)
#   bench/run.sh --quick    fewer cycles and shorter windows, for a smoke run
#   bench/run.sh --side-by-side   only the figures taken beside the plug-in before
#   bench/run.sh --syscalls       the monitor thread's system calls per pass, both
#                                 plug-ins, under strace (needs strace)
set -euo pipefail
cd "$(dirname "$0")/.."

quick=()
only_side_by_side=false
count_syscalls=false
for argument in "$@"; do
  case "$argument" in
    --quick) quick=(--quick) ;;
    --side-by-side) only_side_by_side=true ;;
    --syscalls) count_syscalls=true ;;
    *) echo "usage: $0 [--quick] [--side-by-side] [--syscalls]" >&2; exit 2 ;;
  esac
done

build=build-bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZOCAP_BUILD_BENCH=ON \
  -DZOCAP_BUILD_TESTS=OFF -DZOCAP_BUILD_TOOLS=OFF > /dev/null
# At most six jobs: the machine is shared.
cores=$(nproc)
cmake --build "$build" -j "$(( cores < 6 ? cores : 6 ))"

# The last commit whose loop paused in 50 ms sleeps.
before_commit=ec3070b
before=()
if git rev-parse -q --verify "$before_commit^{commit}" > /dev/null; then
  rm -rf "$build/before-src"
  mkdir -p "$build/before-src"
  git archive "$before_commit" | tar -x -C "$build/before-src"
  cmake -S "$build/before-src" -B "$build/before" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DZOCAP_BUILD_TESTS=OFF -DZOCAP_BUILD_TOOLS=OFF > /dev/null
  cmake --build "$build/before" -j "$(( cores < 6 ? cores : 6 ))" --target ZoCaptureFutronic
  before=(--before="$PWD/$build/before/libZoCaptureFutronic.so")
else
  echo "commit $before_commit is not in this clone: the CPU goals are judged against the figures it had then"
fi

results="$build/results"
mkdir -p "$results"
export ZOCAP_PLUGIN="$PWD/$build/libZoCaptureFutronic.so"
export LD_LIBRARY_PATH="$PWD/$build/emulator/lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"

side_by_side=("$build/bench/zocap_side_by_side_bench" "${before[@]}")

# Each side-by-side window names its monitor thread; strace writes one file
# per thread, so each window's calls are counted apart from the host's.
if $count_syscalls; then
  [ ${#before[@]} -gt 0 ] || { echo "--syscalls needs commit $before_commit" >&2; exit 2; }
  traces="$results/strace"
  rm -rf "$traces" && mkdir -p "$traces"
  strace -ff -o "$traces/thread" "${side_by_side[@]}" --list-windows --rounds=1 --round-seconds=10 \
    --start-up-cycles=1 > "$traces/bench.txt"
  echo "| Plug-in | State | Passes | System calls per pass on the monitor thread |"
  echo "|---|---|---|---|"
  grep '^window|' "$traces/bench.txt" | while IFS='|' read -r _ plugin state thread passes; do
    calls=$(sed -E 's/^([a-z_0-9]+)\(.*/\1/; s/^\+\+\+ .*/exit/' "$traces/thread.$thread" | sort | uniq -c | sort -rn |
      awk -v passes="$passes" '{ printf "%s%s %.2f", (NR > 1 ? ", " : ""), $2, $1 / passes }')
    echo "| $plugin | $state | $passes | $calls |"
  done | tee "$results/syscalls.txt"
  exit
fi

if $only_side_by_side; then
  [ ${#before[@]} -gt 0 ] || { echo "--side-by-side needs commit $before_commit" >&2; exit 2; }
  "${side_by_side[@]}" "${quick[@]}" | tee "$results/side-by-side.txt"
  exit
fi

echo "==== Google Benchmark targets"
"$build/bench/zocap_micro_bench" --benchmark_out="$results/micro.json" --benchmark_out_format=json \
  | tee "$results/micro.txt"

echo
echo "==== System figures"
"$build/bench/zocap_system_bench" "${quick[@]}" | tee "$results/system.txt"

echo
echo "==== Side by side with the plug-in before the change"
if [ ${#before[@]} -gt 0 ]; then
  "${side_by_side[@]}" "${quick[@]}" | tee "$results/side-by-side.txt"
else
  echo "skipped: commit $before_commit is not in this clone"
fi

echo
echo "==== What each way of pausing costs the waiting thread"
"$build/bench/zocap_wait_cost_bench" | tee "$results/wait-cost.txt"

echo
echo "==== Trace log conversion"
"$build/bench/zocap_trace_conversion_bench" | tee "$results/trace-conversion.txt"

echo
echo "==== WSQ: encode and decode on one core, then size and PSNR by bit rate"
"$build/bench/zocap_wsq_bench" --benchmark_out="$results/wsq.json" --benchmark_out_format=json | tee "$results/wsq.txt"
"$build/bench/zocap_wsq_bench" --rate-distortion | tee "$results/wsq-rate-distortion.md"

echo
echo "==== PNG: a print written and read, and the heap a deep colour file takes to read"
"$build/bench/zocap_png_bench" --benchmark_out="$results/png.json" --benchmark_out_format=json | tee "$results/png.txt"
