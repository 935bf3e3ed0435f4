// Google Benchmark targets: a scanner call through the binding against a plain
// function pointer, the parameter-string splitter and setParameters, and the
// monitor thread's CPU time per idle and capture pass.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "PluginSession.h"
#include "ThreadCount.h"
#include "WaitRecorder.h"
#include "info/ParameterString.h"
#include "capture/ZoCaptureFutronic.h"
#include "platform/diagnostics.h"
#include "platform/platform.h"
#include "scanner/FutronicInter.h"

namespace {

// Any non-null value: the null scanner never looks at it.
FtrHandle const kAnyDevice = reinterpret_cast<FtrHandle>(0x1);

void BM_ScannerCallThroughBinding(benchmark::State& state) {
    FutronicInter binding;
    binding.setLibraryName(ZOCAP_BENCH_NULL_SCANNER);
    if (!binding.loadLibrary()) benchFail("the null scanner library did not load");
    binding.ftrScanSetDiodesStatus(kAnyDevice, 0, 0);  // the one lookup
    const uint64_t lookups = platformSymbolLookupCount();
    for (auto _ : state) benchmark::DoNotOptimize(binding.ftrScanSetDiodesStatus(kAnyDevice, 255, 0));
    if (platformSymbolLookupCount() != lookups) benchFail("the binding looked the entry point up again");
    binding.releaseLibrary();
}
BENCHMARK(BM_ScannerCallThroughBinding)->Repetitions(5)->DisplayAggregatesOnly(true);

void BM_ScannerCallThroughPlainPointer(benchmark::State& state) {
    using SetDiodes = int32_t(FTR_API*)(FtrHandle, uint8_t, uint8_t);
    PlatformLibrary library = platformLoadLibrary(ZOCAP_BENCH_NULL_SCANNER);
    SetDiodes call = reinterpret_cast<SetDiodes>(platformLookupSymbol(library, "ftrScanSetDiodesStatus"));
    if (!call) benchFail("the null scanner library lacks ftrScanSetDiodesStatus");
    for (auto _ : state) benchmark::DoNotOptimize(call(kAnyDevice, 255, 0));
    platformFreeLibrary(library);
}
BENCHMARK(BM_ScannerCallThroughPlainPointer)->Repetitions(5)->DisplayAggregatesOnly(true);

// The goal's yardstick: the plain pointer behind one test of a 64-bit stamp,
// both kept in memory as the binding keeps them.
void BM_ScannerCallBehindOneCompare(benchmark::State& state) {
    using SetDiodes = int32_t(FTR_API*)(FtrHandle, uint8_t, uint8_t);
    struct {
        std::atomic<PlatformProc> address;
        std::atomic<uint64_t> stamp;
        uint64_t loadStamp;
    } cache;
    PlatformLibrary library = platformLoadLibrary(ZOCAP_BENCH_NULL_SCANNER);
    cache.address = platformLookupSymbol(library, "ftrScanSetDiodesStatus");
    if (!cache.address.load()) benchFail("the null scanner library lacks ftrScanSetDiodesStatus");
    cache.loadStamp = 1;
    cache.stamp = cache.loadStamp;
    benchmark::DoNotOptimize(&cache);
    for (auto _ : state) {
        int32_t result = 0;
        if (cache.stamp.load(std::memory_order_acquire) == cache.loadStamp)
            result = reinterpret_cast<SetDiodes>(cache.address.load(std::memory_order_relaxed))(kAnyDevice, 255, 0);
        benchmark::DoNotOptimize(result);
    }
    platformFreeLibrary(library);
}
BENCHMARK(BM_ScannerCallBehindOneCompare)->Repetitions(5)->DisplayAggregatesOnly(true);

// A host call with the host edge off: the object tests one pointer it holds
// before it forwards. The call is getSerialNumber with the sensor id that
// matches before any identification, which answers at once (no serial).
void BM_HostCall(benchmark::State& state) {
    const bool logging = state.range(0) != 0;
    const std::string log = "/tmp/zocap-micro-bench-host-edge.log";
    std::remove(log.c_str());
    platformSetEnvironment("ZOCAP_TRACE_LOG", logging ? log.c_str() : "");
    ZoCaptureFutronic* capture = ZoCaptureFutronic::create();
    platformSetEnvironment("ZOCAP_TRACE_LOG", "");
    if (!capture) benchFail("no capture object");
    ZoCaptureBase* host = capture;
    benchmark::DoNotOptimize(host);
    char* out = nullptr;
    for (auto _ : state) benchmark::DoNotOptimize(host->getSerialNumber("", &out));
    delete capture;
    std::remove(log.c_str());
}
BENCHMARK(BM_HostCall)->ArgName("log")->Arg(0)->Arg(1)->Repetitions(5)->DisplayAggregatesOnly(true);

// The same work without the object in front: no virtual call, no test.
void BM_HostCallCoreAlone(benchmark::State& state) {
    CaptureCore* core = CaptureCore::create();
    if (!core) benchFail("no capture core");
    benchmark::DoNotOptimize(core);
    char* out = nullptr;
    for (auto _ : state) benchmark::DoNotOptimize(core->getSerialNumber("", &out));
    core->release();
}
BENCHMARK(BM_HostCallCoreAlone)->Repetitions(5)->DisplayAggregatesOnly(true);

// The object's way without the test: a virtual call that forwards to the
// core, so that the difference to BM_HostCall/log:0 is the test in place.
struct ForwardingObject {
    virtual ~ForwardingObject() = default;
    virtual int32_t getSerialNumber(const char* sensorId, char** out) { return core->getSerialNumber(sensorId, out); }
    CaptureCore* core = nullptr;
};

void BM_HostCallWithoutTheTest(benchmark::State& state) {
    std::unique_ptr<ForwardingObject> object(new ForwardingObject);
    object->core = CaptureCore::create();
    if (!object->core) benchFail("no capture core");
    ForwardingObject* host = object.get();
    benchmark::DoNotOptimize(host);
    char* out = nullptr;
    for (auto _ : state) benchmark::DoNotOptimize(host->getSerialNumber("", &out));
    object->core->release();
}
BENCHMARK(BM_HostCallWithoutTheTest)->Repetitions(5)->DisplayAggregatesOnly(true);

// The test alone, as the object makes it: a pointer member read and
// compared; and the same loop without the test (the yardstick), what the
// loop itself costs. One loop for both, so they differ by the test only.
template <bool kWithTheTest>
void hostEdgeOffLoop(benchmark::State& state) {
    struct {
        void* edge;
        int calls;
    } object{nullptr, 0};
    benchmark::DoNotOptimize(&object);
    for (auto _ : state) {
        if constexpr (kWithTheTest) {
            if (object.edge) ++object.calls;
        }
        benchmark::DoNotOptimize(object.calls);
        benchmark::ClobberMemory();
    }
}

void BM_HostEdgeOffTest(benchmark::State& state) { hostEdgeOffLoop<true>(state); }
BENCHMARK(BM_HostEdgeOffTest)->Repetitions(5)->DisplayAggregatesOnly(true);

void BM_HostEdgeOffTestYardstick(benchmark::State& state) { hostEdgeOffLoop<false>(state); }
BENCHMARK(BM_HostEdgeOffTestYardstick)->Repetitions(5)->DisplayAggregatesOnly(true);

// What a host typically sends: fake-finger tuning and the two LEDs.
const char kTypicalParameters[] = "LFD=1&LFD_LEVEL=3&LFD_PARAM=5&LED_GREEN=255&LED_RED=0";

// The typical pairs repeated to at least `bytes` characters.
std::string parameterString(size_t bytes) {
    std::string text = kTypicalParameters;
    while (text.size() < bytes) text += std::string("&") + kTypicalParameters;
    return text;
}

const std::vector<int64_t> kParameterLengths = {sizeof kTypicalParameters - 1, 1024, 16384};

void BM_Tokenize(benchmark::State& state) {
    const std::string text = parameterString(static_cast<size_t>(state.range(0)));
    const std::string delimiters = "&";
    for (auto _ : state) benchmark::DoNotOptimize(tokenize(text, delimiters));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["pairs"] = static_cast<double>(tokenize(text, delimiters).size());
}
BENCHMARK(BM_Tokenize)->ArgsProduct({kParameterLengths});


void BM_SetParameters(benchmark::State& state) {
    PluginSession& plugin = sharedPluginSession();
    const std::string text = parameterString(static_cast<size_t>(state.range(0)));
    if (plugin.capture().setParameters(plugin.sensorId(), text.c_str()) != CAP_OK)
        benchFail("setParameters refused the benchmark's parameter string");
    int64_t sinceClear = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(plugin.capture().setParameters(plugin.sensorId(), text.c_str()));
        // The emulator logs every option, property and LED call it receives.
        if (++sinceClear == 256) {
            state.PauseTiming();
            plugin.emulator().emuClearLog();
            sinceClear = 0;
            state.ResumeTiming();
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SetParameters)->ArgsProduct({kParameterLengths});

// The emulator's share of a capture pass with a finger on the scanner: it
// draws a fresh fingerprint at every frame read. Read here on a handle of
// the benchmark's own.
void BM_EmulatorFrameRead(benchmark::State& state) {
    using OpenDevice = FtrHandle(FTR_API*)();
    using GetFrame = int32_t(FTR_API*)(FtrHandle, unsigned char*, void*);
    using CloseDevice = int32_t(FTR_API*)(FtrHandle);
    PluginSession& plugin = sharedPluginSession();
    PlatformLibrary library = plugin.emulator().library();
    auto open = reinterpret_cast<OpenDevice>(platformLookupSymbol(library, "ftrScanOpenDevice"));
    auto read = reinterpret_cast<GetFrame>(platformLookupSymbol(library, "ftrScanGetFrame"));
    auto close = reinterpret_cast<CloseDevice>(platformLookupSymbol(library, "ftrScanCloseDevice"));
    if (!open || !read || !close) benchFail("the emulator lacks an entry point");
    FtrHandle device = open();
    if (!device) benchFail("the emulator opened no second handle");
    std::vector<unsigned char> frame(static_cast<size_t>(plugin.device().imageSize));
    plugin.emulator().emuSetFinger(EMU_FINGER_REAL);
    if (!read(device, frame.data(), nullptr)) benchFail("the emulator read no frame");
    for (auto _ : state) {
        benchmark::DoNotOptimize(read(device, frame.data(), nullptr));
        benchmark::ClobberMemory();
    }
    plugin.emulator().emuSetFinger(EMU_FINGER_NONE);
    close(device);
}
BENCHMARK(BM_EmulatorFrameRead)->Unit(benchmark::kMicrosecond);

enum class PassKind { Idle, CaptureNoFinger, CaptureFingerHeld, CaptureTouchEachPass };

// One iteration is one pass of the monitor loop. The host thread only polls
// the emulator's call counter, so the CPU time of the process's other threads
// over the iteration is the monitor thread's. The time is that less what its
// pause cost it (recorded around each timed wait): the pass's scanner calls,
// callbacks and loop. The cost of the pause's wake-up is the counter
// pause_us.
void BM_MonitorPass(benchmark::State& state, PassKind kind) {
    PluginSession& plugin = sharedPluginSession();
    ScannerEmulator& emu = plugin.emulator();
    const bool capture = kind != PassKind::Idle;
    const char* counted = capture ? "ftrScanGetFrame" : "ftrScanIsFingerPresent";
    emu.emuSetFinger(kind == PassKind::CaptureFingerHeld ? EMU_FINGER_REAL : EMU_FINGER_NONE);
    if (capture) plugin.startCapture();
    plugin.waitForMoreCalls(counted, 2);  // a capture takes effect at the next pass
    if (processThreadCount() != 2) benchFail("a thread besides the host's and the monitor thread is running");

    recordWaitsOfOthers();
    // The wait under way as recording began has no CPU time recorded.
    plugin.waitForMoreCalls(counted, 1);
    bool fingerOn = false;
    int64_t cpu = otherThreadsCpuNs();
    int32_t passes = emu.emuCallCount(counted);
    const int32_t firstPass = passes;
    const int32_t imagesBefore = PluginSession::counts().images.load();
    for (auto _ : state) {
        if (kind == PassKind::CaptureTouchEachPass) {
            fingerOn = !fingerOn;
            emu.emuSetFinger(fingerOn ? EMU_FINGER_REAL : EMU_FINGER_NONE);
        }
        const int64_t waitCpu = recordedWaitCpuNs();
        plugin.waitForMoreCalls(counted, 1);
        const int64_t nowCpu = otherThreadsCpuNs();
        const int32_t nowPasses = emu.emuCallCount(counted);
        const int64_t work = nowCpu - cpu - (recordedWaitCpuNs() - waitCpu);
        state.SetIterationTime(static_cast<double>(work) * 1e-9 / (nowPasses - passes));
        cpu = nowCpu;
        passes = nowPasses;
    }
    stopRecordingWaits();
    state.counters["pause_us"] = recordedWaitCpuNs() / 1e3 / std::max(1, passes - firstPass);
    state.counters["images"] = PluginSession::counts().images.load() - imagesBefore;
    if (capture) plugin.stopCapture();
    emu.emuSetFinger(EMU_FINGER_NONE);
}
#define BENCH_MONITOR_PASS(label, kind) \
    BENCHMARK_CAPTURE(BM_MonitorPass, label, kind)->Iterations(40)->UseManualTime()->Unit(benchmark::kMicrosecond)
BENCH_MONITOR_PASS(idle, PassKind::Idle);
BENCH_MONITOR_PASS(capture_no_finger, PassKind::CaptureNoFinger);
BENCH_MONITOR_PASS(capture_finger_held, PassKind::CaptureFingerHeld);
BENCH_MONITOR_PASS(capture_touch_each_pass, PassKind::CaptureTouchEachPass);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    endSharedPluginSession();
    benchmark::Shutdown();
    return 0;
}
