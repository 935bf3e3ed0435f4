// System figures of the plug-in over the emulated scanner, measured as a host
// sees them: resident memory with a device open; wake-ups, CPU time and the
// pass period while nothing happens; heap allocations per frame; the latency
// of finalize. Prints each figure beside its goal and the figure before the
// loop's pauses became waits on the stop signal, and answers 1 when a hard
// goal (no allocation per frame, finalize p95 within 2 ms) is missed.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "AllocationCounter.h"
#include "PluginSession.h"
#include "StartUpLatency.h"
#include "WaitRecorder.h"
#include "capture/MonitorThread.h"
#include "capture/ZoCaptureFutronic.h"
#include "platform/process_memory.h"
#include "scanner/FutronicInter.h"

namespace {

struct Options {
    int cycles = 200;   // finalize cycles per state
    int seconds = 30;   // length of each CPU window
    int frames = 20;    // frames per allocation phase
    int rounds = 6;     // windows per plug-in when compared with the one before
    int roundSeconds = 5;
    int startUpCycles = 40;  // per plug-in and start-up
    bool compareOnly = false;  // only the figures taken side by side
    bool listWindows = false;  // names each side-by-side window's monitor thread, for a system call trace
    const char* before = nullptr;  // the plug-in before the pauses became waits
};

const int64_t kMs = 1000000;

struct Row {
    std::string figure, measured, goal, verdict;
};
std::vector<Row> rows;
bool hardGoalMissed = false;

std::string format(const char* pattern, ...) {
    char text[512];
    va_list arguments;
    va_start(arguments, pattern);
    std::vsnprintf(text, sizeof text, pattern, arguments);
    va_end(arguments);
    return text;
}

void addRow(const std::string& figure, const std::string& measured, const std::string& goal, bool met,
            bool hard, bool informative = false) {
    const char* verdict = informative ? "-" : met ? "met" : hard ? "MISSED (hard goal)" : "missed";
    rows.push_back(Row{figure, measured, goal, verdict});
    if (hard && !met) hardGoalMissed = true;
}

struct Summary {
    double mean = 0, stddev = 0, min = 0, median = 0, p95 = 0, p99 = 0, max = 0;
};

// Nearest-rank percentiles.
Summary summarize(std::vector<double> values) {
    Summary s;
    if (values.empty()) return s;
    std::sort(values.begin(), values.end());
    auto rank = [&](double fraction) {
        size_t index = static_cast<size_t>(std::ceil(fraction * values.size()));
        return values[std::min(values.size() - 1, index == 0 ? 0 : index - 1)];
    };
    for (double v : values) s.mean += v;
    s.mean /= values.size();
    for (double v : values) s.stddev += (v - s.mean) * (v - s.mean);
    s.stddev = std::sqrt(s.stddev / values.size());
    s.min = values.front();
    s.median = rank(0.5);
    s.p95 = rank(0.95);
    s.p99 = rank(0.99);
    s.max = values.back();
    return s;
}

void sleepMs(double ms) { std::this_thread::sleep_for(std::chrono::microseconds(static_cast<int64_t>(ms * 1000))); }

int64_t residentKiB() { return static_cast<int64_t>(platformResidentBytes() / 1024); }

void section(const char* title) { std::printf("\n== %s\n", title); }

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
    const size_t fixedBefore = sizeof(ZoCaptureFutronic) + sizeof(CaptureCore) + kSensorIdSize +
                               kSerialNumberSize + kCaptureInfoSize;
    const size_t fixedOpen = sizeof(FutronicInter) + sizeof(MonitorThread);
    std::printf("process RSS before initialize %lld KiB, with the device open %lld KiB (+%lld KiB)\n",
                static_cast<long long>(before), static_cast<long long>(after),
                static_cast<long long>(after - before));
    std::printf("heap held after the open, whole process: %lld B; frame buffer %lld B; other %lld B\n",
                static_cast<long long>(heap), static_cast<long long>(frame),
                static_cast<long long>(heap - frame));
    std::printf("fixed state: capture object and its strings %zu B (held since getCapPlugins), "
                "binding and thread record %zu B\n",
                fixedBefore, fixedOpen);
    addRow("Resident memory added by initialize + open device",
           format("+%lld KiB RSS; heap +%lld B = frame %lld B + %lld B", static_cast<long long>(after - before),
                  static_cast<long long>(heap), static_cast<long long>(frame),
                  static_cast<long long>(heap - frame)),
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
    pid_t monitor = -1;
    ContextSwitches switches;
    std::vector<WaitRecord> waits;
    double seconds() const { return (endNs - startNs) / 1e9; }
};

// Without recording, the window's CPU time lacks the recorder's clock reads.
// A capture runs with no finger on the scanner: every pass reads a frame that
// fails, as while a host waits for a finger.
QuietWindow watchQuietPlugin(PluginSession& plugin, bool device, int seconds, bool recordWaits = true,
                             bool capture = false) {
    const char* counted = capture ? "ftrScanGetFrame" : device ? "ftrScanIsFingerPresent" : "ftrScanOpenDevice";
    plugin.resetEmulator(device);
    plugin.emulator().emuSetFinger(EMU_FINGER_NONE);
    if (recordWaits) recordWaitsOfOthers();
    plugin.start();
    if (capture) plugin.startCapture();
    plugin.waitForMoreCalls(counted, 2);
    const pid_t monitor = onlyOtherThread();
    if (monitor < 0) benchFail("a thread besides the host's and the monitor thread is running");
    QuietWindow window;
    window.monitor = monitor;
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

// ---- Side by side with the plug-in before the change ----------------------

// The three states a plug-in spends its life in, and the CPU time per second
// each may cost as a share of the plug-in before the change.
struct ComparedState {
    const char* label;
    bool device;
    bool capture;
    double cpuGoal;
};
const ComparedState kComparedStates[] = {
    {"no device attached", false, false, 1.0},
    {"idle with a device open", true, false, 0.4},
    {"capturing, no finger on the scanner", true, true, 0.6},
};
// Both plug-ins keep the same pacing, so they make the same scanner calls.
const double kPacingTolerance = 0.01;

// What a wake-up costs depends on the machine's load at the time, so the CPU
// goal is judged on windows of both plug-ins taken in turn.
struct SideBySide {
    int64_t cpuNs[2] = {0, 0};  // this plug-in, the one before
    int64_t wakeUps[2] = {0, 0};
    int64_t passes[2] = {0, 0};
    double seconds[2] = {0, 0};
    std::vector<double> roundRatios;  // this plug-in's CPU per second over the one before's, per round
    double msPerSecond(int which) const { return cpuNs[which] / 1e6 / seconds[which]; }
    double wakeUpsPerSecond(int which) const { return wakeUps[which] / seconds[which]; }
    double passesPerSecond(int which) const { return passes[which] / seconds[which]; }
    double ratio() const { return msPerSecond(0) / msPerSecond(1); }
};

// Each round takes one window of each plug-in, the order turning every round
// (ABBA), so a load that rises or falls over the run weighs on both alike.
SideBySide compareQuiet(PluginSession& current, PluginSession& before, const ComparedState& state,
                        const Options& options) {
    SideBySide result;
    PluginSession* plugins[2] = {&current, &before};
    // Not counted: the first session of a state pays for what later ones
    // find ready (thread stacks, pages of the emulator's state).
    for (PluginSession* plugin : plugins) watchQuietPlugin(*plugin, state.device, 1, false, state.capture);
    for (int round = 0; round < options.rounds; ++round) {
        double msPerSecond[2] = {0, 0};
        for (int turn = 0; turn < 2; ++turn) {
            const int which = round % 2 == 0 ? turn : 1 - turn;
            const QuietWindow window =
                watchQuietPlugin(*plugins[which], state.device, options.roundSeconds, false, state.capture);
            result.cpuNs[which] += window.cpuNs;
            result.wakeUps[which] += window.switches.voluntary;
            result.passes[which] += window.passes;
            result.seconds[which] += window.seconds();
            msPerSecond[which] = window.cpuNs / 1e6 / window.seconds();
            if (options.listWindows)
                std::printf("window|%s|%s|%d|%d\n", which == 0 ? "now" : "before", state.label,
                            static_cast<int>(window.monitor), window.passes);
        }
        result.roundRatios.push_back(msPerSecond[0] / msPerSecond[1]);
    }
    return result;
}

// Per compared state, in the order of kComparedStates; empty when no plug-in
// before the change was given.
std::vector<SideBySide> comparisons;

const SideBySide* comparisonOf(const char* label) {
    for (size_t i = 0; i < comparisons.size(); ++i)
        if (std::strcmp(kComparedStates[i].label, label) == 0) return &comparisons[i];
    return nullptr;
}

void addSideBySideRow(const ComparedState& state, const SideBySide& r) {
    const Summary rounds = summarize(r.roundRatios);
    const double pacing = r.passesPerSecond(0) / r.passesPerSecond(1) - 1;
    addRow(format("CPU time per second side by side, %s", state.label),
           format("%.3f ms against %.3f ms (%.0f %%; rounds %.0f-%.0f %%, median %.0f %%); wake-ups %.2f against "
                  "%.2f; scanner passes %.3f against %.3f per second",
                  r.msPerSecond(0), r.msPerSecond(1), 100 * r.ratio(), 100 * rounds.min, 100 * rounds.max,
                  100 * rounds.median, r.wakeUpsPerSecond(0), r.wakeUpsPerSecond(1), r.passesPerSecond(0),
                  r.passesPerSecond(1)),
           format("<= %.0f %% of before, passes within %.0f %%", 100 * state.cpuGoal, 100 * kPacingTolerance),
           r.ratio() <= state.cpuGoal && std::fabs(pacing) <= kPacingTolerance, false);
}

void measureAgainstBefore(PluginSession& current, PluginSession* before, const Options& options) {
    if (!before) return;
    section("Side by side with the plug-in before the change");
    for (const ComparedState& state : kComparedStates) {
        comparisons.push_back(compareQuiet(current, *before, state, options));
        const SideBySide& r = comparisons.back();
        std::printf("%s, %d windows of %d s each per plug-in: CPU %.3f ms per second against %.3f before "
                    "(%.0f %%); per round:",
                    state.label, options.rounds, options.roundSeconds, r.msPerSecond(0), r.msPerSecond(1),
                    100 * r.ratio());
        for (double ratio : r.roundRatios) std::printf(" %.0f", 100 * ratio);
        std::printf(" %%\n  wake-ups %.2f per second against %.2f; scanner passes %.3f per second against %.3f\n",
                    r.wakeUpsPerSecond(0), r.wakeUpsPerSecond(1), r.passesPerSecond(0), r.passesPerSecond(1));
        addSideBySideRow(state, r);
    }
}

std::string sideBySideNote(const SideBySide* r, bool cpu) {
    if (!r) return "";
    if (cpu)
        return format("; side by side %.3f ms against %.3f ms before (%.0f %%)", r->msPerSecond(0),
                      r->msPerSecond(1), 100 * r->ratio());
    return format("; side by side %.2f against %.2f before", r->wakeUpsPerSecond(0), r->wakeUpsPerSecond(1));
}

// The CPU goal is judged against the plug-in before the change when it was
// measured alongside, otherwise against the figure it had then.
void addQuietRows(const QuietGoals& goals, double wakeUps, double cpuMsPerSecond, int pauses, double seconds) {
    const SideBySide* r = comparisonOf(goals.label);
    const std::string wakeFigure = format("Wake-ups per second, %s", goals.label);
    const std::string wakeMeasured = format("%.2f (the monitor thread blocked; %d pauses in %.0f s)%s", wakeUps,
                                            pauses, seconds, sideBySideNote(r, false).c_str());
    const std::string cpuFigure = format("CPU time per second, %s", goals.label);
    const std::string cpuMeasured = format("%.3f ms, recorded%s", cpuMsPerSecond, sideBySideNote(r, true).c_str());
    if (!goals.device)
        addRow(wakeFigure, wakeMeasured, format("no goal (before: %.0f)", goals.wakeUpsBefore), true, false, true);
    else
        addRow(wakeFigure, wakeMeasured, format("<= %.0f (before: %.0f)", kWakeUpsGoal, goals.wakeUpsBefore),
               wakeUps <= kWakeUpsGoal, false);
    // Side by side, the goal has its own row.
    if (r) return;
    const double goal = goals.device ? 0.4 : 1.0;
    addRow(cpuFigure, cpuMeasured,
           format("<= %.2f ms, %.0f %% of before (%.2f ms then)", goal * goals.cpuMsPerSecondBefore, 100 * goal,
                  goals.cpuMsPerSecondBefore),
           cpuMsPerSecond <= goal * goals.cpuMsPerSecondBefore, false);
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
    std::printf("%s: %d passes in %.1f s; CPU %.3f ms per second (%.4f %% of one core)\n", goals.label,
                window.passes, seconds, cpuMsPerSecond, cpuMsPerSecond / 10);
    std::printf("  monitor thread: %lld blocking switches (%.2f per second), %lld preemptions; "
                "%d pauses, %d extra waits within them\n",
                static_cast<long long>(window.switches.voluntary), wakeUps,
                static_cast<long long>(window.switches.involuntary), pauses.pauses, pauses.extraWaits);
    std::printf("  period mean %.3f ms (pause %.0f ms), stddev %.3f ms, min %.3f, max %.3f; each pause ends "
                "%.1f us after its deadline on average (max %.1f us); %d pauses of another length, %d cut short\n",
                period.mean, designMs, period.stddev, period.min, period.max, late.mean, late.max,
                pauses.otherLength, pauses.cutShort);
    std::printf("  mean period - pause = %.1f us: %.1f us the wake-up's lateness, %.1f us the calls and the "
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
        emu.emuSetFinger(phase.touch == Touch::Held ? EMU_FINGER_REAL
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
    bool inPause = false;     // a pause was under way as finalize began
    double wakeMs = 0;        // from finalize's start to that pause's end
    double afterWaitsMs = 0;  // from the later of the start and the last wait's end to the return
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
    std::printf("  landed in a pause %zu times: latency p95 %.3f ms, max %.3f ms; the pause ended %.3f ms "
                "(p95) after finalize began, %.3f ms at most\n",
                inPause.size(), pauseLanded.p95, pauseLanded.max, wake.p95, wake.max);
    std::printf("  landed in the pass's calls %zu times: latency max %.3f ms\n", inCalls.size(), callsLanded.max);
    std::printf("  from the last wait's end to the return (exit calls, close, join): p95 %.3f ms, max %.3f ms; "
                "pauses that ran to their deadline after finalize began: %d\n",
                exit.p95, exit.max, outlasted);
    addRow(format("finalize latency p95, %s", state.label),
           format("%.3f ms (median %.3f, max %.3f; %zu of %d cycles landed in the pass's calls, max %.3f)",
                  latency.p95, latency.median, latency.max, inCalls.size(), options.cycles, callsLanded.max),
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

// ---- Start-up, side by side -----------------------------------------------

void reportStartUpFigure(const char* figure, const std::vector<double>& current, const std::vector<double>& before,
                         bool judged) {
    const Summary now = summarize(current);
    const Summary then = summarize(before);
    std::printf("  %s: median %.3f ms (mean %.3f, p95 %.3f, max %.3f) against median %.3f ms (mean %.3f, p95 %.3f, "
                "max %.3f) before\n",
                figure, now.median, now.mean, now.p95, now.max, then.median, then.mean, then.p95, then.max);
    if (!judged) return;
    addRow(format("Start-up side by side, %s", figure),
           format("median %.3f ms, mean %.3f, p95 %.3f, max %.3f; before median %.3f, mean %.3f, p95 %.3f, max %.3f",
                  now.median, now.mean, now.p95, now.max, then.median, then.mean, then.p95, then.max),
           "not slower than before (mean within 5 %)", now.mean <= then.mean * 1.05, false);
}

void measureStartUpAgainstBefore(PluginSession& current, PluginSession* before, const Options& options) {
    if (!before) return;
    section("Start-up side by side with the plug-in before the change");
    StartUpLatencies figures[2];
    measureStartUp(current, *before, options.startUpCycles, figures);
    std::printf("%d cycles per plug-in and start-up, taken in turn\n", options.startUpCycles);
    reportStartUpFigure("initialize to event 21, scanner attached", figures[0].initializeToPluggedMs,
                        figures[1].initializeToPluggedMs, true);
    reportStartUpFigure("initialize's own call", figures[0].initializeReturnMs, figures[1].initializeReturnMs,
                        false);
    reportStartUpFigure("scanner attached to event 21", figures[0].attachToPluggedMs, figures[1].attachToPluggedMs,
                        true);
}

Options parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        int value = 0;
        if (std::sscanf(argv[i], "--cycles=%d", &value) == 1 && value > 0)
            options.cycles = value;
        else if (std::sscanf(argv[i], "--seconds=%d", &value) == 1 && value > 0)
            options.seconds = value;
        else if (std::sscanf(argv[i], "--frames=%d", &value) == 1 && value > 0)
            options.frames = value;
        else if (std::sscanf(argv[i], "--rounds=%d", &value) == 1 && value > 0)
            options.rounds = value;
        else if (std::sscanf(argv[i], "--round-seconds=%d", &value) == 1 && value > 0)
            options.roundSeconds = value;
        else if (std::sscanf(argv[i], "--start-up-cycles=%d", &value) == 1 && value > 0)
            options.startUpCycles = value;
        else if (std::strcmp(argv[i], "--compare-only") == 0)
            options.compareOnly = true;
        else if (std::strcmp(argv[i], "--list-windows") == 0)
            options.listWindows = true;
        else if (std::strncmp(argv[i], "--before=", 9) == 0 && argv[i][9] != '\0')
            options.before = argv[i] + 9;
        else if (std::strcmp(argv[i], "--quick") == 0) {
            options.cycles = 20;
            options.seconds = 5;
            options.frames = 6;
            options.rounds = 2;
            options.roundSeconds = 4;
            options.startUpCycles = 10;
        } else {
            std::fprintf(stderr,
                         "usage: %s [--cycles=N] [--seconds=N] [--frames=N] [--rounds=N] [--round-seconds=N] "
                         "[--start-up-cycles=N] [--quick] [--before=PLUGIN [--compare-only] [--list-windows]]\n",
                         argv[0]);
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
    std::unique_ptr<PluginSession> before;
    if (options.before) before.reset(new PluginSession(options.before));
    else if (options.compareOnly) benchFail("--compare-only needs --before");
    if (!options.compareOnly) measureResidentMemory(plugin);
    measureAgainstBefore(plugin, before.get(), options);
    measureStartUpAgainstBefore(plugin, before.get(), options);
    if (!options.compareOnly) {
        measureQuietPlugin(plugin, options);
        measureAllocations(plugin, options);
        measureFinalizeAll(plugin, options);
    }

    section("Summary");
    std::printf("| Figure | Measured | Goal | Verdict |\n|---|---|---|---|\n");
    for (const Row& row : rows)
        std::printf("| %s | %s | %s | %s |\n", row.figure.c_str(), row.measured.c_str(), row.goal.c_str(),
                    row.verdict.c_str());
    return hardGoalMissed ? 1 : 0;
}
