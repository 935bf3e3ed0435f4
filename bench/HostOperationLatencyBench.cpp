// How long a host operation that calls the scanner takes while the monitor
// thread polls or captures: it waits at most for the loop's scanner call
// under way (a frame read with its error reads). The calls are spaced so
// that they land at every phase of the loop's passes; "longest_us" is the
// worst wait seen.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "PluginSession.h"

namespace {


void BM_VersionInfoBesideTheLoop(benchmark::State& state) {
    PluginSession& plugin = sharedPluginSession();
    const bool capturing = state.range(0) != 0;
    const bool finger = state.range(1) != 0;
    if (capturing) plugin.startCapture();
    plugin.emulator().emuSetFinger(finger ? EMU_FINGER_REAL : EMU_FINGER_NONE);
    char buffer[128];
    double longest = 0;
    for (auto _ : state) {
        char* out = buffer;
        const auto start = std::chrono::steady_clock::now();
        const int32_t result = plugin.capture().getVersionInfo(plugin.sensorId(), &out);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        longest = std::max(longest, seconds);
        if (result != CAP_OK) {
            state.SkipWithError("getVersionInfo failed");
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(700));
    }
    plugin.emulator().emuSetFinger(EMU_FINGER_NONE);
    if (capturing) plugin.stopCapture();
    state.counters["longest_us"] = longest * 1e6;
}
BENCHMARK(BM_VersionInfoBesideTheLoop)
    ->ArgNames({"capturing", "finger"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Iterations(3000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
