// System figures of the plug-in over the emulated scanner, measured as a host
// sees them: resident memory with a device open; wake-ups, CPU time and the
// pass period while nothing happens; heap allocations per frame; the latency
// of finalize. Prints each figure beside its goal and the figure before the
// loop's pauses became waits on the stop signal, and answers 1 when a hard
// goal (no allocation per frame, finalize p95 within 2 ms) is missed. The
// figures taken beside that plug-in are zocap_side_by_side_bench's.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "AllocationCounter.h"
#include "BenchReport.h"
#include "PluginSession.h"
#include "WaitRecorder.h"
#include "capture/MonitorThread.h"
#include "capture/ZoCaptureFutronic.h"
#include "platform/process_memory.h"
#include "scanner/FutronicInter.h"

namespace {

struct Options {
    int cycles = 200;  // finalize cycles per state
    int seconds = 30;  // length of each CPU window
    int frames = 20;   // frames per allocation phase
};

const int64_t kMs = 1000000;

void sleepMs(double ms) { std::this_thread::sleep_for(std::chrono::microseconds(static_cast<int64_t>(ms * 1000))); }

int64_t residentKiB() { return static_cast<int64_t>(platformResidentBytes() / 1024); }

// ---- Resident memory with a device open ----------------------------------

void measureResidentMemory(PluginSession& plugin) {
    section("Resident memory with a device open");
    plugin.resetEmulator(true);
    const int64_t before = residentKiB();
    startHeapBalance();
    plugin.start();
    plugin.waitForMoreCalls("ftrScanIsFingerPresent", 4);
    const int64_t heap = heapBalanceBytes();
    const int64_t after = residentKiB();
    stopHeapBalance();
    plugin.finalize();

    const int64_t frame = plugin.device().imageSize;
    const size_t fixedBefore =
        sizeof(ZoCaptureFutronic) + sizeof(CaptureCore) + kSensorIdSize + kSerialNumberSize + kCaptureInfoSize;
    const size_t fixedOpen = sizeof(FutronicInter) + sizeof(MonitorThread);
    std::printf("process RSS before initialize %lld KiB, with the device open %lld KiB (+%lld KiB)\n",
                static_cast<long long>(before), static_cast<long long>(after), static_cast<long long>(after - before));
    std::printf("heap held after the open, whole process: %lld B; frame buffer %lld B; other %lld B\n",
                static_cast<long long>(heap), static_cast<long long>(frame), static_cast<long long>(heap - frame));
    std::printf(
        "fixed state: capture object and its strings %zu B (held since getCapPlugins), "
        "binding and thread record %zu B\n",
        fixedBefore, fixedOpen);
    addRow("Resident memory added by initialize + open device",
           format("+%lld KiB RSS; heap +%lld B = frame %lld B + %lld B", static_cast<long long>(after - before),
                  static_cast<long long>(heap), static_cast<long long>(frame), static_cast<long long>(heap - frame)),
           "frame buffer plus fixed state", heap >= frame && heap - frame < 64 * 1024, false);
}

// ---- Wake-ups, CPU time and pass period while nothing happens -----------

// The figures before the loop's pauses became waits on the stop signal:
// five 50 ms sleeps per pass, a 100 ms sleep after a failed open.
struct QuietGoals {
    const char* label;
    bool device;
    int64_t pauseNs;
    double periodBeforeMs;
    double wakeUpsBefore;
    double cpuMsPerSecondBefore;
};
const QuietGoals kIdleWithDevice{"idle with a device open", true, 250 * kMs, 250.6, 20, 0.6};
const QuietGoals kNoDevice{"no device attached", false, 100 * kMs, 100.2, 10, 0.53};
const double kPeriodToleranceMs = 1.0;
const double kWakeUpsGoal = 5;

struct QuietWindow {
    int64_t cpuNs = 0;
    int64_t startNs = 0, endNs = 0;
    int32_t passes = 0;
    ContextSwitches switches;
    std::vector<WaitRecord> waits;
    double seconds() const { return (endNs - startNs) / 1e9; }
};

// Without recording, the window's CPU time lacks the recorder's clock reads.
QuietWindow watchQuietPlugin(PluginSession& plugin, bool device, int seconds, bool recordWaits = true) {
    const char* counted = device ? "ftrScanIsFingerPresent" : "ftrScanOpenDevice";
    plugin.resetEmulator(device);
    if (recordWaits) recordWaitsOfOthers();
    plugin.start();
    plugin.waitForMoreCalls(counted, 2);
    const pid_t monitor = onlyOtherThread();
    if (monitor < 0) benchFail("a thread besides the host's and the monitor thread is running");
    QuietWindow window;
    ContextSwitches before;
    if (!contextSwitchesOf(monitor, &before)) benchFail("the monitor thread's switches cannot be read");
    const int64_t cpu = otherThreadsCpuNs();
    window.startNs = monotonicNs();
    const int32_t calls = plugin.emulator().emuCallCount(counted);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    window.cpuNs = otherThreadsCpuNs() - cpu;
    window.endNs = monotonicNs();
    if (!contextSwitchesOf(monitor, &window.switches)) benchFail("the monitor thread ended during the window");
    window.switches.voluntary -= before.voluntary;
    window.switches.involuntary -= before.involuntary;
    window.passes = plugin.emulator().emuCallCount(counted) - calls;
    if (recordWaits) {
        stopRecordingWaits();
        if (!recordedWaits(&window.waits)) benchFail("the wait record overflowed");
    }
    plugin.finalize();
    return window;
}

// The CPU goal is judged against the figure the plug-in before had; side by
// side, zocap_side_by_side_bench judges it on windows taken in turn.
void addQuietRows(const QuietGoals& goals, double wakeUps, double cpuMsPerSecond, int pauses, double seconds) {
    const std::string wakeFigure = format("Wake-ups per second, %s", goals.label);
    const std::string wakeMeasured =
        format("%.2f (the monitor thread blocked; %d pauses in %.0f s)", wakeUps, pauses, seconds);
    const std::string cpuFigure = format("CPU time per second, %s", goals.label);
    const std::string cpuMeasured = format("%.3f ms, with the recorder", cpuMsPerSecond);
    if (!goals.device) {
        addRow(wakeFigure, wakeMeasured, format("no goal (before: %.0f)", goals.wakeUpsBefore), true, false, true);
        addRow(cpuFigure, cpuMeasured, format("no goal here (before: %.2f ms)", goals.cpuMsPerSecondBefore), true,
               false, true);
        return;
    }
    addRow(wakeFigure, wakeMeasured, format("<= %.0f (before: %.0f)", kWakeUpsGoal, goals.wakeUpsBefore),
           wakeUps <= kWakeUpsGoal, false);
    addRow(cpuFigure, cpuMeasured,
           format("<= %.2f ms, 40 %% of before (%.1f ms then)", 0.4 * goals.cpuMsPerSecondBefore,
                  goals.cpuMsPerSecondBefore),
           cpuMsPerSecond <= 0.4 * goals.cpuMsPerSecondBefore, false);
}

// A period runs from the start of one pause to the start of the next: the
// pause's length, how late its wake-up came and the pass's work after it.
struct PauseFigures {
    std::vector<double> periodsMs;
    std::vector<double> lateUs;  // from the deadline to the end of the pause
    std::vector<double> workUs;  // from the end of the pause to the next one
    int otherLength = 0;         // pauses not of the loop's length
    int cutShort = 0;            // pauses that ended before their deadline
    int extraWaits = 0;          // waits beyond one per pause
    int pauses = 0;
};

// The pauses begun inside the window.
PauseFigures pauseFigures(const QuietWindow& window, int64_t pauseNs) {
    PauseFigures f;
    const std::vector<Pause> pauses = pausesOf(window.waits);
    for (size_t i = 0; i < pauses.size(); ++i) {
        const Pause& p = pauses[i];
        if (p.startNs < window.startNs || p.startNs > window.endNs) continue;
        ++f.pauses;
        f.extraWaits += p.waits - 1;
        // The deadline comes from the clock a little before the wait.
        if (std::llabs(p.requestedNs() - pauseNs) > kMs) ++f.otherLength;
        if (p.endNs < p.deadlineNs) ++f.cutShort;
        if (i + 1 == pauses.size() || pauses[i + 1].startNs > window.endNs) continue;
        f.periodsMs.push_back((pauses[i + 1].startNs - p.startNs) / 1e6);
        f.lateUs.push_back((p.endNs - p.deadlineNs) / 1e3);
        f.workUs.push_back((pauses[i + 1].startNs - p.endNs) / 1e3);
    }
    return f;
}

void reportQuietWindow(const QuietGoals& goals, const QuietWindow& window) {
    const PauseFigures pauses = pauseFigures(window, goals.pauseNs);
    const Summary period = summarize(pauses.periodsMs);
    const Summary late = summarize(pauses.lateUs);
    const Summary work = summarize(pauses.workUs);
    const double seconds = window.seconds();
    const double cpuMsPerSecond = window.cpuNs / 1e6 / seconds;
    const double wakeUps = window.switches.voluntary / seconds;
    const double designMs = goals.pauseNs / 1e6;
    std::printf("%s: %d passes in %.1f s; CPU %.3f ms per second (%.4f %% of one core)\n", goals.label, window.passes,
                seconds, cpuMsPerSecond, cpuMsPerSecond / 10);
    std::printf(
        "  monitor thread: %lld blocking switches (%.2f per second), %lld preemptions; "
        "%d pauses, %d extra waits within them\n",
        static_cast<long long>(window.switches.voluntary), wakeUps, static_cast<long long>(window.switches.involuntary),
        pauses.pauses, pauses.extraWaits);
    std::printf(
        "  period mean %.3f ms (pause %.0f ms), stddev %.3f ms, min %.3f, max %.3f; each pause ends "
        "%.1f us after its deadline on average (max %.1f us); %d pauses of another length, %d cut short\n",
        period.mean, designMs, period.stddev, period.min, period.max, late.mean, late.max, pauses.otherLength,
        pauses.cutShort);
    std::printf(
        "  mean period - pause = %.1f us: %.1f us the wake-up's lateness, %.1f us the calls and the "
        "loop (max %.1f us)\n",
        (period.mean - designMs) * 1e3, late.mean, work.mean, work.max);
    addQuietRows(goals, wakeUps, cpuMsPerSecond, pauses.pauses, seconds);
    addRow(format(goals.device ? "Pass period, %s" : "Open-attempt period, %s", goals.label),
           format("mean %.3f ms, stddev %.3f ms, range %.3f-%.3f ms", period.mean, period.stddev, period.min,
                  period.max),
           format("within %.0f ms of before (%.1f ms); no pause cut short", kPeriodToleranceMs, goals.periodBeforeMs),
           !pauses.periodsMs.empty() && std::fabs(period.mean - goals.periodBeforeMs) <= kPeriodToleranceMs &&
               pauses.otherLength == 0 && pauses.cutShort == 0,
           false);
}

void measureQuietPlugin(PluginSession& plugin, const Options& options) {
    section("Wake-ups, CPU time and pass period while nothing happens");
    for (const QuietGoals& goals : {kIdleWithDevice, kNoDevice})
        reportQuietWindow(goals, watchQuietPlugin(plugin, goals.device, options.seconds));
}

// ---- Heap allocations per frame ------------------------------------------

enum class Touch { Held, PlacedAndLifted, None, Fake, Idle };

// The emulator logs the LED, option and property calls of every pass in a
// vector; a window that starts with the log cleared below the capacity it once
// reached sees no allocation of the emulator's log. The pairs each make one
// logged option call.
void reserveEmulatorLog(PluginSession& plugin) {
    std::string parameters = "LFD=1";
    for (int pair = 1; pair < 1024; ++pair) parameters += "&LFD=1";
    if (plugin.capture().setParameters(plugin.sensorId(), parameters.c_str()) != CAP_OK)
        benchFail("setParameters refused the log reserve");
}

void measureAllocations(PluginSession& plugin, const Options& options) {
    section("Heap allocations on the monitor thread");
    plugin.resetEmulator(true);
    plugin.start();
    ScannerEmulator& emu = plugin.emulator();
    reserveEmulatorLog(plugin);
    const struct {
        const char* label;
        Touch touch;
    } phases[] = {{"capture, finger held (frames read and dropped)", Touch::Held},
                  {"capture, finger placed and lifted at every pass", Touch::PlacedAndLifted},
                  {"capture, no finger", Touch::None},
                  {"capture, fake finger (all-zero images)", Touch::Fake},
                  {"idle passes", Touch::Idle}};
    int64_t captureAllocations = 0;
    int32_t captureFrames = 0;
    for (const auto& phase : phases) {
        const bool capture = phase.touch != Touch::Idle;
        const char* counted = capture ? "ftrScanGetFrame" : "ftrScanIsFingerPresent";
        emu.emuSetFinger(phase.touch == Touch::Held   ? EMU_FINGER_REAL
                         : phase.touch == Touch::Fake ? EMU_FINGER_FAKE
                                                      : EMU_FINGER_NONE);
        if (capture) plugin.startCapture();
        plugin.waitForMoreCalls(counted, 2);
        const int32_t images = PluginSession::counts().images.load();
        const int32_t first = emu.emuCallCount(counted);
        emu.emuClearLog();
        startCountingOthers();
        for (int frame = 0; frame < options.frames; ++frame) {
            if (phase.touch == Touch::PlacedAndLifted)
                emu.emuSetFinger(frame % 2 == 0 ? EMU_FINGER_REAL : EMU_FINGER_NONE);
            plugin.waitForMoreCalls(counted, 1);
        }
        const AllocationTotals totals = stopCountingOthers();
        const int32_t passes = emu.emuCallCount(counted) - first;
        if (capture) plugin.stopCapture();
        std::printf("%s: %lld allocations (%lld B) in %d passes, %d images delivered\n", phase.label,
                    static_cast<long long>(totals.allocations), static_cast<long long>(totals.bytes), passes,
                    PluginSession::counts().images.load() - images);
        if (capture) {
            captureAllocations += totals.allocations;
            captureFrames += passes;
        }
    }
    plugin.finalize();
    addRow("Heap allocations per frame during a capture",
           format("%lld in %d frames (%.3f per frame)", static_cast<long long>(captureAllocations), captureFrames,
                  static_cast<double>(captureAllocations) / std::max(1, captureFrames)),
           "0", captureAllocations == 0, true);
}

// ---- finalize latency ----------------------------------------------------

struct FinalizeState {
    const char* label;
    bool device;
    bool capture;
    double spreadMs;  // finalize lands anywhere in this much of a pass
    double p95BeforeMs;
};

const double kFinalizeGoalMs = 2.0;

// Where finalize found the monitor thread, and what it waited for.
struct FinalizeCycle {
    double latencyMs = 0;
    bool inPause = false;         // a pause was under way as finalize began
    double wakeMs = 0;            // from finalize's start to that pause's end
    double afterWaitsMs = 0;      // from the later of the start and the last wait's end to the return
    bool pauseOutlasted = false;  // a pause ran to a deadline well after finalize began
};

FinalizeCycle finalizeOnce(PluginSession& plugin, std::vector<WaitRecord>* waits) {
    recordWaitsOfOthers();
    const int64_t start = monotonicNs();
    plugin.finalize();
    const int64_t end = monotonicNs();
    stopRecordingWaits();
    recordedWaits(waits);
    FinalizeCycle cycle;
    cycle.latencyMs = (end - start) / 1e6;
    int64_t lastWaitEnd = start;
    for (const Pause& p : pausesOf(*waits)) {
        if (p.startNs < start && p.endNs >= start) {
            cycle.inPause = true;
            cycle.wakeMs = (p.endNs - start) / 1e6;
        }
        if (p.endNs >= start && p.timedOut && p.deadlineNs - start > kMs) cycle.pauseOutlasted = true;
        if (p.endNs <= end) lastWaitEnd = std::max(lastWaitEnd, p.endNs);
    }
    cycle.afterWaitsMs = (end - lastWaitEnd) / 1e6;
    return cycle;
}

void measureFinalize(PluginSession& plugin, const Options& options, const FinalizeState& state) {
    plugin.resetEmulator(state.device);
    plugin.emulator().emuSetFinger(state.capture ? EMU_FINGER_REAL : EMU_FINGER_NONE);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> delay(0.0, state.spreadMs);
    std::vector<double> latencies, inPause, inCalls, wakes, afterWaits;
    std::vector<WaitRecord> waits;
    int outlasted = 0;
    for (int cycle = 0; cycle < options.cycles; ++cycle) {
        plugin.start();
        if (state.capture) {
            plugin.startCapture();
            plugin.waitForMoreCalls("ftrScanGetFrame", 1);
        } else if (!state.device) {
            plugin.waitForMoreCalls("ftrScanOpenDevice", 1);
        }
        sleepMs(delay(random));
        const FinalizeCycle c = finalizeOnce(plugin, &waits);
        latencies.push_back(c.latencyMs);
        (c.inPause ? inPause : inCalls).push_back(c.latencyMs);
        if (c.inPause) wakes.push_back(c.wakeMs);
        afterWaits.push_back(c.afterWaitsMs);
        if (c.pauseOutlasted) ++outlasted;
    }
    if (plugin.emulator().emuOpenHandles() != 0) benchFail("finalize left the device open");
    const Summary latency = summarize(latencies);
    const Summary pauseLanded = summarize(inPause);
    const Summary callsLanded = summarize(inCalls);
    const Summary wake = summarize(wakes);
    const Summary exit = summarize(afterWaits);
    std::printf("%s: %d cycles; latency median %.3f ms, p95 %.3f ms, p99 %.3f ms, max %.3f ms\n", state.label,
                options.cycles, latency.median, latency.p95, latency.p99, latency.max);
    std::printf(
        "  landed in a pause %zu times: latency p95 %.3f ms, max %.3f ms; the pause ended %.3f ms "
        "(p95) after finalize began, %.3f ms at most\n",
        inPause.size(), pauseLanded.p95, pauseLanded.max, wake.p95, wake.max);
    std::printf("  landed in the pass's calls %zu times: latency max %.3f ms\n", inCalls.size(), callsLanded.max);
    std::printf(
        "  from the last wait's end to the return (exit calls, close, join): p95 %.3f ms, max %.3f ms; "
        "pauses that ran to their deadline after finalize began: %d\n",
        exit.p95, exit.max, outlasted);
    addRow(format("finalize latency p95, %s", state.label),
           format("%.3f ms (median %.3f, max %.3f; %zu of %d cycles landed in the pass's calls, max %.3f)", latency.p95,
                  latency.median, latency.max, inCalls.size(), options.cycles, callsLanded.max),
           format("<= %.0f ms plus a scanner call under way (before: %.0f ms); no pause outlasts finalize",
                  kFinalizeGoalMs, state.p95BeforeMs),
           latency.p95 <= kFinalizeGoalMs && outlasted == 0, true);
}

void measureFinalizeAll(PluginSession& plugin, const Options& options) {
    section("finalize latency");
    const FinalizeState states[] = {
        {"idle with a device open", true, false, 250.0, 48},
        {"capturing with a finger held", true, true, 250.0, 50},
        {"no device (open attempts)", false, false, 100.0, 98},
    };
    for (const FinalizeState& state : states) measureFinalize(plugin, options, state);
}

Options parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        if (positiveOption(argv[i], "--cycles=", &options.cycles) ||
            positiveOption(argv[i], "--seconds=", &options.seconds) ||
            positiveOption(argv[i], "--frames=", &options.frames))
            continue;
        if (std::strcmp(argv[i], "--quick") == 0) {
            options.cycles = 20;
            options.seconds = 5;
            options.frames = 6;
        } else {
            std::fprintf(stderr, "usage: %s [--cycles=N] [--seconds=N] [--frames=N] [--quick]\n", argv[0]);
            std::exit(2);
        }
    }
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parseOptions(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    PluginSession plugin;
    measureResidentMemory(plugin);
    measureQuietPlugin(plugin, options);
    measureAllocations(plugin, options);
    measureFinalizeAll(plugin, options);

    printSummaryTable();
    return hardGoalMissed() ? 1 : 0;
}
