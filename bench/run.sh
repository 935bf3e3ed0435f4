#!/usr/bin/env bash
# Builds the benchmarks (Release, in build-bench) and runs them over the
# emulated scanner: first the Google Benchmark targets, then the system
# figures, with the idle CPU time and wake-ups taken side by side with the
# plug-in as it was before the loop's pauses became waits on the stop signal
# (built from that commit). Results are kept in build-bench/results/.
#   bench/run.sh            the full run (about seven minutes)
#   bench/run.sh --quick    fewer cycles and shorter windows, for a smoke run
set -euo pipefail
cd "$(dirname "$0")/.."

quick=()
case "${1:-}" in
  --quick) quick=(--quick) ;;
  "") ;;
  *) echo "usage: $0 [--quick]" >&2; exit 2 ;;
esac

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
  echo "commit $before_commit is not in this clone: the CPU goal is judged against the figure it had then"
fi

results="$build/results"
mkdir -p "$results"
export ZOCAP_PLUGIN="$PWD/$build/libZoCaptureFutronic.so"
export LD_LIBRARY_PATH="$PWD/$build/emulator/lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"

echo "==== Google Benchmark targets"
"$build/bench/zocap_micro_bench" --benchmark_out="$results/micro.json" --benchmark_out_format=json \
  | tee "$results/micro.txt"

echo
echo "==== System figures"
"$build/bench/zocap_system_bench" "${quick[@]}" "${before[@]}" | tee "$results/system.txt"

echo
echo "==== WSQ: encode and decode on one core, then size and PSNR by bit rate"
"$build/bench/zocap_wsq_bench" --benchmark_out="$results/wsq.json" --benchmark_out_format=json | tee "$results/wsq.txt"
"$build/bench/zocap_wsq_bench" --rate-distortion | tee "$results/wsq-rate-distortion.md"
