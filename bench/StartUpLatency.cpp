#include "StartUpLatency.h"

#include <chrono>
#include <thread>

namespace {
// Fine against a 100 ms open-attempt period, coarse enough to leave the
// emulator's lock to the monitor thread.
const auto kPollInterval = std::chrono::microseconds(20);
const int64_t kOpenAttemptPeriodNs = 100000000;
const int64_t kWaitLimitNs = 10000000000;

double msBetween(int64_t fromNs, int64_t toNs) { return (toNs - fromNs) / 1e6; }

// The time the entry point's count first moved past `count`.
int64_t whenCalledBeyond(PluginSession& plugin, const char* entryPoint, int32_t count) {
    const int64_t limit = monotonicNs() + kWaitLimitNs;
    while (plugin.emulator().emuCallCount(entryPoint) <= count) {
        if (monotonicNs() > limit) benchFail("the monitor loop stopped calling the scanner");
        std::this_thread::sleep_for(kPollInterval);
    }
    return monotonicNs();
}

void initializeWithScannerAttached(PluginSession& plugin, StartUpLatencies& out) {
    plugin.resetEmulator(true);
    const int64_t start = monotonicNs();
    plugin.start();
    out.initializeToPluggedMs.push_back(msBetween(start, PluginSession::lastPluggedNs()));
    out.initializeReturnMs.push_back(plugin.initializeCallNs() / 1e6);
    plugin.finalize();
}

// The attach lands at `phase` of the open-attempt period after an attempt
// that found nothing, so the cycles cover the whole period evenly.
void attachWhileLooking(PluginSession& plugin, double phase, StartUpLatencies& out) {
    plugin.resetEmulator(false);
    plugin.start();
    const int32_t attempts = plugin.emulator().emuCallCount("ftrScanOpenDevice");
    const int64_t attempt = whenCalledBeyond(plugin, "ftrScanOpenDevice", attempts);
    const int64_t attachAt = attempt + static_cast<int64_t>(phase * kOpenAttemptPeriodNs);
    std::this_thread::sleep_for(std::chrono::nanoseconds(attachAt - monotonicNs()));
    const int32_t plugged = PluginSession::pluggedCount();
    const int64_t attached = monotonicNs();
    plugin.emulator().emuAttach(&plugin.device());
    plugin.waitForPlugged(plugged + 1);
    out.attachToPluggedMs.push_back(msBetween(attached, PluginSession::lastPluggedNs()));
    plugin.finalize();
}
}  // namespace

void measureStartUp(PluginSession& current, PluginSession& before, int cycles, StartUpLatencies out[2]) {
    PluginSession* plugins[2] = {&current, &before};
    for (int cycle = 0; cycle < cycles; ++cycle)
        for (int turn = 0; turn < 2; ++turn)
            initializeWithScannerAttached(*plugins[(cycle + turn) % 2], out[(cycle + turn) % 2]);
    for (int cycle = 0; cycle < cycles; ++cycle) {
        const double phase = (cycle + 0.5) / cycles;
        for (int turn = 0; turn < 2; ++turn)
            attachWhileLooking(*plugins[(cycle + turn) % 2], phase, out[(cycle + turn) % 2]);
    }
}
