#!/usr/bin/env bash
# Builds the benchmarks (Release, in build-bench) and runs them over the
# emulated scanner: first the Google Benchmark targets, then the system
# figures. Results are kept in build-bench/results/.
#   bench/run.sh            the full run (about six minutes)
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

results="$build/results"
mkdir -p "$results"
export ZOCAP_PLUGIN="$PWD/$build/libZoCaptureFutronic.so"
export LD_LIBRARY_PATH="$PWD/$build/emulator/lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"

echo "==== Google Benchmark targets"
"$build/bench/zocap_micro_bench" --benchmark_out="$results/micro.json" --benchmark_out_format=json \
  | tee "$results/micro.txt"

echo
echo "==== System figures"
"$build/bench/zocap_system_bench" "${quick[@]}" | tee "$results/system.txt"
