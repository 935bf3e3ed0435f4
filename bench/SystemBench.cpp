// System figures of the plug-in over the emulated scanner, measured as a host
// sees them: resident memory with a device open, CPU time per minute while
// nothing happens, the pass period, heap allocations per frame and the
// latency of finalize. Prints each figure beside its goal and answers 1 when
// a hard goal (no allocation per frame, finalize within one pause step plus
// the calls under way) is missed.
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
#include "PluginSession.h"
#include "SleepRecorder.h"
#include "capture/MonitorThread.h"
#include "capture/ZoCaptureFutronic.h"
#include "platform/process_memory.h"
#include "scanner/FutronicInter.h"

namespace {

struct Options {
    int cycles = 200;   // finalize cycles per state
    int seconds = 30;   // length of each CPU window
    int frames = 20;    // frames per allocation phase
};

const int64_t kMs = 1000000;
// What "plus the scanner calls under way" is allowed to add to a pause step:
// the emulator answers in microseconds, so this is the scheduler's wake-up
// and the exit's calls with room to spare, and still far below a second step.
const int64_t kCallsAllowanceNs = 5 * kMs;
const double kCpuGoalPercent = 0.1;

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
            bool hard) {
    rows.push_back(Row{figure, measured, goal, met ? "met" : (hard ? "MISSED (hard goal)" : "missed")});
    if (hard && !met) hardGoalMissed = true;
}

struct Summary {
    double mean = 0, stddev = 0, min = 0, median = 0, p99 = 0, max = 0;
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

// ---- CPU per minute and pass period --------------------------------------

struct QuietWindow {
    double cpuPercent = 0;
    double cpuMsPerMinute = 0;
    int32_t passes = 0;
    std::vector<SleepRecord> sleeps;
    int64_t startNs = 0, endNs = 0;
};

QuietWindow watchQuietPlugin(PluginSession& plugin, bool device, int seconds) {
    const char* counted = device ? "ftrScanIsFingerPresent" : "ftrScanOpenDevice";
    plugin.resetEmulator(device);
    recordSleepsOfOthers();
    plugin.start();
    plugin.waitForMoreCalls(counted, 2);
    if (threadCount() != 2) std::printf("warning: %d threads; the CPU figure includes all but the host's\n",
                                        threadCount());
    QuietWindow window;
    const int64_t cpu = otherThreadsCpuNs();
    window.startNs = monotonicNs();
    const int32_t calls = plugin.emulator().emuCallCount(counted);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const int64_t cpuUsed = otherThreadsCpuNs() - cpu;
    window.endNs = monotonicNs();
    window.passes = plugin.emulator().emuCallCount(counted) - calls;
    stopRecordingSleeps();
    if (!recordedSleeps(&window.sleeps)) benchFail("the sleep record overflowed");
    plugin.finalize();
    const double elapsed = static_cast<double>(window.endNs - window.startNs);
    window.cpuPercent = 100.0 * cpuUsed / elapsed;
    window.cpuMsPerMinute = cpuUsed / 1e6 * (60e9 / elapsed);
    return window;
}

// Pass starts: the first step of each pause. Recording began before the first
// pass, and while the device stays every pause has `steps` steps.
std::vector<double> passPeriodsMs(const QuietWindow& window, int steps, int64_t stepNs, int* oddSleeps) {
    *oddSleeps = 0;
    for (const SleepRecord& s : window.sleeps)
        if (s.requestedNs != stepNs) ++*oddSleeps;
    std::vector<double> periods;
    for (size_t i = 0; i + steps < window.sleeps.size(); i += steps) {
        const SleepRecord& first = window.sleeps[i];
        if (first.startNs < window.startNs || window.sleeps[i + steps].startNs > window.endNs) continue;
        periods.push_back((window.sleeps[i + steps].startNs - first.startNs) / 1e6);
    }
    return periods;
}

double meanOvershootUs(const QuietWindow& window) {
    double total = 0;
    for (const SleepRecord& s : window.sleeps) total += s.endNs - s.startNs - s.requestedNs;
    return window.sleeps.empty() ? 0 : total / window.sleeps.size() / 1e3;
}

void reportQuietWindow(const char* label, const QuietWindow& window, int steps, int64_t stepNs) {
    int oddSleeps = 0;
    const Summary period = summarize(passPeriodsMs(window, steps, stepNs, &oddSleeps));
    const double overshoot = meanOvershootUs(window);
    const double designMs = steps * stepNs / 1e6;
    std::printf("%s: %d passes in %.1f s; CPU %.4f %% of one core = %.2f ms per minute\n", label, window.passes,
                (window.endNs - window.startNs) / 1e9, window.cpuPercent, window.cpuMsPerMinute);
    std::printf("  period mean %.3f ms (design %.0f ms), stddev %.3f ms, min %.3f, max %.3f; "
                "each sleep overshoots by %.1f us on average; %d sleeps of another length\n",
                period.mean, designMs, period.stddev, period.min, period.max, overshoot, oddSleeps);
    std::printf("  mean period - design = %.1f us, of which %d x overshoot = %.1f us, calls and loop %.1f us\n",
                (period.mean - designMs) * 1e3, steps, steps * overshoot,
                (period.mean - designMs) * 1e3 - steps * overshoot);
    addRow(format("CPU per minute, %s", label),
           format("%.2f ms/min = %.4f %% of one core", window.cpuMsPerMinute, window.cpuPercent),
           "< 0.1 % of one core", window.cpuPercent < kCpuGoalPercent, false);
    addRow(format("Pass period, %s", label),
           format("mean %.3f ms, jitter (stddev) %.3f ms, range %.3f-%.3f ms", period.mean, period.stddev,
                  period.min, period.max),
           format("%.0f ms plus the pass's calls; sleeps never shortened", designMs),
           oddSleeps == 0 && period.min >= designMs, false);
}

void measureQuietPlugin(PluginSession& plugin, const Options& options) {
    section("CPU time and pass period while nothing happens");
    reportQuietWindow("idle with a device open", watchQuietPlugin(plugin, true, options.seconds), 5, 50 * kMs);
    reportQuietWindow("no device attached", watchQuietPlugin(plugin, false, options.seconds), 1, 100 * kMs);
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
    int64_t stepNs;    // the pause that finalize may have to wait out
    double spreadMs;   // finalize lands anywhere in this much of a pass
};

void measureFinalize(PluginSession& plugin, const Options& options, const FinalizeState& state) {
    plugin.resetEmulator(state.device);
    plugin.emulator().emuSetFinger(state.capture ? EMU_FINGER_REAL : EMU_FINGER_NONE);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> delay(0.0, state.spreadMs);
    std::vector<double> latencies, tails;
    std::vector<SleepRecord> sleeps;
    int mostStepsStarted = 0;
    for (int cycle = 0; cycle < options.cycles; ++cycle) {
        plugin.start();
        if (state.capture) {
            plugin.startCapture();
            plugin.waitForMoreCalls("ftrScanGetFrame", 1);
        } else if (!state.device) {
            plugin.waitForMoreCalls("ftrScanOpenDevice", 1);
        }
        sleepMs(delay(random));
        recordSleepsOfOthers();
        const int64_t start = monotonicNs();
        plugin.finalize();
        const int64_t end = monotonicNs();
        stopRecordingSleeps();
        recordedSleeps(&sleeps);
        int stepsStarted = 0;
        int64_t lastWake = start;
        for (const SleepRecord& s : sleeps) {
            if (s.startNs >= start) ++stepsStarted;
            if (s.endNs <= end) lastWake = std::max(lastWake, s.endNs);
        }
        mostStepsStarted = std::max(mostStepsStarted, stepsStarted);
        latencies.push_back((end - start) / 1e6);
        tails.push_back((end - lastWake) / 1e6);
    }
    if (plugin.emulator().emuOpenHandles() != 0) benchFail("finalize left the device open");
    const Summary latency = summarize(latencies);
    const Summary tail = summarize(tails);
    const double limitMs = (state.stepNs + kCallsAllowanceNs) / 1e6;
    std::printf("%s: %d cycles; latency median %.3f ms, p99 %.3f ms, max %.3f ms; after the last sleep "
                "(exit calls and join) median %.3f ms, max %.3f ms; most sleeps begun after finalize: %d\n",
                state.label, options.cycles, latency.median, latency.p99, latency.max, tail.median, tail.max,
                mostStepsStarted);
    addRow(format("finalize latency, %s", state.label),
           format("median %.2f ms, p99 %.2f ms, max %.2f ms (exit after last sleep max %.3f ms)", latency.median,
                  latency.p99, latency.max, tail.max),
           format("one %.0f ms %s plus the calls under way (<= %.0f ms, at most 1 sleep begun)",
                  state.stepNs / 1e6, state.device ? "step" : "open pause", limitMs),
           latency.max <= limitMs && mostStepsStarted <= 1, true);
}

void measureFinalizeAll(PluginSession& plugin, const Options& options) {
    section("finalize latency");
    const FinalizeState states[] = {
        {"idle with a device open", true, false, 50 * kMs, 250.0},
        {"capturing with a finger held", true, true, 50 * kMs, 250.0},
        {"no device (open attempts)", false, false, 100 * kMs, 100.0},
    };
    for (const FinalizeState& state : states) measureFinalize(plugin, options, state);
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
        else if (std::strcmp(argv[i], "--quick") == 0)
            options = Options{20, 5, 6};
        else {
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

    section("Summary");
    std::printf("| Figure | Measured | Goal | Verdict |\n|---|---|---|---|\n");
    for (const Row& row : rows)
        std::printf("| %s | %s | %s | %s |\n", row.figure.c_str(), row.measured.c_str(), row.goal.c_str(),
                    row.verdict.c_str());
    return hardGoalMissed ? 1 : 0;
}
