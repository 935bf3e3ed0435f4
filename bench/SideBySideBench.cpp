// This plug-in beside the one before the loop's pauses became waits on the
// stop signal, on the same emulated scanner: CPU time per second, wake-ups and
// scanner passes in each state the loop spends its life in, and start-up.
// The windows of both are taken in turn, so the machine's load weighs on both
// alike. Nothing here records the waits: the plug-in's system calls reach the
// C library directly, as in a host.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "BenchReport.h"
#include "PluginSession.h"
#include "StartUpLatency.h"

namespace {

struct Options {
    int rounds = 6;  // windows per plug-in and state
    int roundSeconds = 5;
    int startUpCycles = 40;      // per plug-in and start-up
    bool listWindows = false;    // names each window's monitor thread, for a system call trace
    const char* only = nullptr;  // one state's CPU figures, or only the start-up
    const char* before = nullptr;
};

// The three states, and the CPU time per second each may cost as a share of
// the plug-in before. Capturing is with no finger on the scanner: every pass
// reads a frame that fails, as while a host waits for a finger.
struct ComparedState {
    const char* key;  // as --only= names it
    const char* label;
    bool device;
    bool capture;
    const char* counted;  // the scanner call each pass makes once
    double cpuGoal;
};
const ComparedState kComparedStates[] = {
    {"no-device", "no device attached", false, false, "ftrScanOpenDevice", 1.0},
    {"idle", "idle with a device open", true, false, "ftrScanIsFingerPresent", 0.4},
    {"capturing", "capturing, no finger on the scanner", true, true, "ftrScanGetFrame", 0.6},
};
// Both keep the same pacing, so they make the same scanner calls.
const double kPacingTolerance = 0.01;

struct Window {
    int64_t cpuNs = 0;
    int64_t wakeUps = 0;
    int32_t passes = 0;
    double seconds = 0;
    pid_t monitor = -1;
};

// The monitor thread's CPU time, its blocks (each one a later wake-up) and
// the passes it made over a window in which the host only sleeps.
Window watch(PluginSession& plugin, const ComparedState& state, int seconds) {
    plugin.resetEmulator(state.device);
    plugin.emulator().emuSetFinger(EMU_FINGER_NONE);
    plugin.start();
    if (state.capture) plugin.startCapture();
    plugin.waitForMoreCalls(state.counted, 2);
    Window window;
    window.monitor = onlyOtherThread();
    if (window.monitor < 0) benchFail("a thread besides the host's and the monitor thread is running");
    ContextSwitches before, after;
    if (!contextSwitchesOf(window.monitor, &before)) benchFail("the monitor thread's switches cannot be read");
    const int64_t cpu = otherThreadsCpuNs();
    const int64_t start = monotonicNs();
    const int32_t calls = plugin.emulator().emuCallCount(state.counted);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    window.cpuNs = otherThreadsCpuNs() - cpu;
    window.seconds = (monotonicNs() - start) / 1e9;
    if (!contextSwitchesOf(window.monitor, &after)) benchFail("the monitor thread ended during the window");
    window.wakeUps = after.voluntary - before.voluntary;
    window.passes = plugin.emulator().emuCallCount(state.counted) - calls;
    plugin.finalize();
    return window;
}

struct SideBySide {
    Window total[2];                  // this plug-in, the one before
    std::vector<double> roundRatios;  // this plug-in's CPU per second over the one before's, per round
    double msPerSecond(int which) const { return total[which].cpuNs / 1e6 / total[which].seconds; }
    double perSecond(int which, double count) const { return count / total[which].seconds; }
    double ratio() const { return msPerSecond(0) / msPerSecond(1); }
};

// Each round takes one window of each, the order turning every round (ABBA),
// so a load that rises or falls over the run weighs on both alike.
SideBySide compare(PluginSession* plugins[2], const ComparedState& state, const Options& options) {
    // Not counted: the first session of a state pays for what later ones find
    // ready (thread stacks, the emulator's pages).
    for (int which = 0; which < 2; ++which) watch(*plugins[which], state, 1);
    SideBySide result;
    for (int round = 0; round < options.rounds; ++round) {
        double msPerSecond[2] = {0, 0};
        for (int turn = 0; turn < 2; ++turn) {
            const int which = round % 2 == 0 ? turn : 1 - turn;
            const Window window = watch(*plugins[which], state, options.roundSeconds);
            Window& total = result.total[which];
            total.cpuNs += window.cpuNs;
            total.wakeUps += window.wakeUps;
            total.passes += window.passes;
            total.seconds += window.seconds;
            msPerSecond[which] = window.cpuNs / 1e6 / window.seconds;
            if (options.listWindows)
                std::printf("window|%s|%s|%d|%d\n", which == 0 ? "now" : "before", state.label,
                            static_cast<int>(window.monitor), window.passes);
        }
        result.roundRatios.push_back(msPerSecond[0] / msPerSecond[1]);
    }
    return result;
}

void report(const ComparedState& state, const SideBySide& r, const Options& options) {
    const Summary rounds = summarize(r.roundRatios);
    const double passes[2] = {r.perSecond(0, r.total[0].passes), r.perSecond(1, r.total[1].passes)};
    const double wakeUps[2] = {r.perSecond(0, r.total[0].wakeUps), r.perSecond(1, r.total[1].wakeUps)};
    std::printf(
        "%s, %d windows of %d s each per plug-in: CPU %.3f ms per second against %.3f before (%.0f %%); "
        "per round:",
        state.label, options.rounds, options.roundSeconds, r.msPerSecond(0), r.msPerSecond(1), 100 * r.ratio());
    for (double ratio : r.roundRatios) std::printf(" %.0f", 100 * ratio);
    std::printf(" %%\n  wake-ups %.2f per second against %.2f; scanner passes %.3f per second against %.3f\n",
                wakeUps[0], wakeUps[1], passes[0], passes[1]);
    addRow(format("CPU time per second, %s", state.label),
           format("%.3f ms against %.3f ms (%.0f %%; rounds %.0f-%.0f %%, median %.0f %%); wake-ups %.2f against "
                  "%.2f; passes %.3f against %.3f per second",
                  r.msPerSecond(0), r.msPerSecond(1), 100 * r.ratio(), 100 * rounds.min, 100 * rounds.max,
                  100 * rounds.median, wakeUps[0], wakeUps[1], passes[0], passes[1]),
           format("<= %.0f %% of before, passes within %.0f %%", 100 * state.cpuGoal, 100 * kPacingTolerance),
           r.ratio() <= state.cpuGoal && std::fabs(passes[0] / passes[1] - 1) <= kPacingTolerance, false);
}

void reportStartUp(const char* figure, const std::vector<double>& current, const std::vector<double>& before,
                   bool judged) {
    const Summary now = summarize(current);
    const Summary then = summarize(before);
    std::printf(
        "  %s: median %.3f ms (mean %.3f, p95 %.3f, max %.3f) against median %.3f ms (mean %.3f, p95 "
        "%.3f, max %.3f) before\n",
        figure, now.median, now.mean, now.p95, now.max, then.median, then.mean, then.p95, then.max);
    if (!judged) return;
    addRow(format("Start-up, %s", figure),
           format("median %.3f ms, mean %.3f, p95 %.3f, max %.3f; before median %.3f, mean %.3f, p95 %.3f, max %.3f",
                  now.median, now.mean, now.p95, now.max, then.median, then.mean, then.p95, then.max),
           "not slower than before (mean within 5 %)", now.mean <= then.mean * 1.05, false);
}

void measureStartUpSideBySide(PluginSession& current, PluginSession& before, const Options& options) {
    section("Start-up");
    StartUpLatencies figures[2];
    measureStartUp(current, before, options.startUpCycles, figures);
    std::printf("%d cycles per plug-in and start-up, taken in turn\n", options.startUpCycles);
    reportStartUp("initialize to event 21, scanner attached", figures[0].initializeToPluggedMs,
                  figures[1].initializeToPluggedMs, true);
    reportStartUp("initialize's own call", figures[0].initializeReturnMs, figures[1].initializeReturnMs, false);
    reportStartUp("scanner attached to event 21", figures[0].attachToPluggedMs, figures[1].attachToPluggedMs, true);
}

const char* const kStartUp = "start-up";

const ComparedState* findState(const char* key) {
    for (const ComparedState& state : kComparedStates)
        if (std::strcmp(state.key, key) == 0) return &state;
    return nullptr;
}

Options parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        if (positiveOption(argv[i], "--rounds=", &options.rounds) ||
            positiveOption(argv[i], "--round-seconds=", &options.roundSeconds) ||
            positiveOption(argv[i], "--start-up-cycles=", &options.startUpCycles))
            continue;
        if (std::strcmp(argv[i], "--list-windows") == 0) options.listWindows = true;
        else if (std::strncmp(argv[i], "--only=", 7) == 0 &&
                 (findState(argv[i] + 7) || std::strcmp(argv[i] + 7, kStartUp) == 0))
            options.only = argv[i] + 7;
        else if (std::strncmp(argv[i], "--before=", 9) == 0 && argv[i][9] != '\0') options.before = argv[i] + 9;
        else if (std::strcmp(argv[i], "--quick") == 0) {
            options.rounds = 2;
            options.roundSeconds = 3;
            options.startUpCycles = 10;
        } else {
            options.before = nullptr;
            break;
        }
    }
    if (!options.before) {
        std::fprintf(stderr,
                     "usage: %s --before=PLUGIN [--rounds=N] [--round-seconds=N] [--start-up-cycles=N] [--quick] "
                     "[--list-windows] [--only=no-device|idle|capturing|start-up]\n",
                     argv[0]);
        std::exit(2);
    }
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parseOptions(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    PluginSession current;
    PluginSession before(options.before);
    PluginSession* plugins[2] = {&current, &before};
    if (!options.only || findState(options.only)) section("CPU time per second, side by side");
    for (const ComparedState& state : kComparedStates)
        if (!options.only || &state == findState(options.only))
            report(state, compare(plugins, state, options), options);
    if (!options.only || std::strcmp(options.only, kStartUp) == 0) measureStartUpSideBySide(current, before, options);
    printSummaryTable();
    return 0;
}
