// Hundreds of sessions on one loaded plug-in, and a hundred load, session and
// unload cycles of the library, each with a scanner attached and a capture
// made: afterwards the process holds the threads, the memory and the handles
// it held before, within a small slack for the allocator's and the system's
// own bookkeeping.
#include <gtest/gtest.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "Eventually.h"
#include "ScannerEmulator.h"
#include "ZoCapture.h"
#include "SoakSupport.h"
#include "platform/diagnostics.h"
#include "platform/process_resources.h"

namespace {

constexpr int kSessions = 300;
constexpr int kLoadCycles = 100;
// The first sessions and loads set up what the system and the runtimes keep
// for the process's life (the emulator's first device, the loader's caches,
// thread pools); the counts start after them.
constexpr int kWarmUps = 3;

// Whole-run slack: under 1 KiB a load cycle on Windows, where committed
// memory moves in the heap's 64 KiB growth steps, and under 200 bytes
// elsewhere, except that AddressSanitizer keeps about 130 bytes of its own
// for every library loaded. The handles may differ by those the system opens
// for itself when it first needs them (wine: five over 300 sessions as over
// 900, and up to 18 more over 100 load cycles on a loaded machine); one
// handle lost per session or cycle is far beyond that.
#if defined(_WIN32)
constexpr int64_t kMemorySlackBytes = 96 * 1024;
#elif ZOCAP_SOAK_ASAN
constexpr int64_t kMemorySlackBytes = 48 * 1024;
#else
constexpr int64_t kMemorySlackBytes = 16 * 1024;
#endif
constexpr int64_t kHandleSlack = 32;
// A thread the plug-in joined may still be on its way out of the system.
constexpr auto kThreadSettleTime = std::chrono::seconds(10);

// Images are counted beside the events, under a code no event uses.
constexpr int32_t kImageDelivered = 0;
EventCounter events;

void ZOCAP_CALLBACK onStatus(const char*, int32_t event) { events.add(event); }
void ZOCAP_CALLBACK onImage(const char*, int32_t, int32_t, const unsigned char* pixels, int32_t, int32_t) {
    if (pixels) events.add(kImageDelivered);
}

// Under AddressSanitizer its allocator, not the C library's, holds the heap.
ProcessResources sample() {
    ProcessResources resources = platformProcessResources();
    const long long sanitizerHeap = liveHeapBytes();
    if (sanitizerHeap >= 0) resources.memoryBytes = sanitizerHeap;
    return resources;
}

// Waits until the threads are back and the handle count has held still for
// a few samples: the system closes an ended thread's handles on its own time.
ProcessResources settledSample(const ProcessResources& before) {
    const auto deadline = std::chrono::steady_clock::now() + kThreadSettleTime;
    ProcessResources now = sample();
    int stillSamples = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (now.threads <= before.threads && stillSamples >= 3) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const ProcessResources next = sample();
        stillSamples = next.handles == now.handles ? stillSamples + 1 : 0;
        now = next;
    }
    return now;
}

// Prints what the run left per cycle and checks it against the slack.
void checkNothingLeft(const ProcessResources& before, const ProcessResources& after, int cycles, const char* what,
                      int64_t runtimeHandles = 0) {
    const auto perCycle = [cycles](int64_t first, int64_t last) {
        return static_cast<double>(last - first) / static_cast<double>(cycles);
    };
    std::printf("%d %s: threads %" PRId64 " -> %" PRId64 "; %s %" PRId64 " -> %" PRId64
                " bytes (%.1f a cycle); %s %" PRId64 " -> %" PRId64 "\n",
                cycles, what, before.threads, after.threads, platformMemoryFigureName(), before.memoryBytes,
                after.memoryBytes, perCycle(before.memoryBytes, after.memoryBytes), platformHandleFigureName(),
                before.handles, after.handles);
    ASSERT_GT(before.threads, 0) << "this system reports no thread count";
    EXPECT_EQ(after.threads, before.threads) << what;
    if (before.memoryBytes >= 0) {
        EXPECT_LE(after.memoryBytes, before.memoryBytes + kMemorySlackBytes) << what;
    } else {
        std::printf("%s: not reported in this build\n", platformMemoryFigureName());
    }
    if (before.handles >= 0) {
        EXPECT_LE(after.handles, before.handles + kHandleSlack + runtimeHandles) << what;
    } else {
        std::printf("%s: not reported by this system\n", platformHandleFigureName());
    }
}

// The handles that as many load and unload cycles of a library holding
// nothing but the C++ runtime, linked as the plug-in is, leave (the x86
// Windows runtime keeps a thread handle and an event for each load); 0 where
// no such library is named or the system reports no handles.
int64_t runtimeHandlesLeftBy(int cycles) {
    const char* control = std::getenv("ZOCAP_RUNTIME_CONTROL");
    if (!control || !*control) return 0;
    const int64_t before = platformProcessResources().handles;
    for (int i = 0; i < cycles; ++i) {
        PlatformLibrary library = platformLoadLibrary(control);
        EXPECT_NE(library, nullptr) << control;
        platformFreeLibrary(library);
    }
    const int64_t after = platformProcessResources().handles;
    const int64_t left = before >= 0 && after >= before ? after - before : 0;
    std::printf("%d load/unload cycles of the runtime alone (%s) left %" PRId64 " handles\n", cycles, control, left);
    return left;
}

class NothingLeftBehind : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(emu_.loaded());
        ASSERT_NE(pluginPath_, nullptr) << "ZOCAP_PLUGIN names the plug-in";
        EmuDevice device = emu_.defaultDevice();
        emu_.emuAttach(&device);
        emu_.emuSetFinger(EMU_FINGER_REAL);
        // The default device has a serial number, so its id is known.
        sensorId_ = std::string("Futr") + std::string(device.serial, 8);
    }

    // initialize, the scanner announced, a capture up to its image, finalize.
    void runSession(ZoCaptureBase* capture) {
        // The emulator's call log is the test's memory, not the plug-in's.
        emu_.emuClearLog();
        const int plugged = events.count(CAP_EVENT_SENSOR_PLUGGED);
        const int images = events.count(kImageDelivered);
        ASSERT_EQ(capture->initialize(&onStatus), CAP_OK);
        ASSERT_TRUE(events.waitFor(CAP_EVENT_SENSOR_PLUGGED, plugged + 1));
        ASSERT_EQ(capture->startCapture(sensorId_.c_str(), &onStatus, &onImage, 0), CAP_OK);
        ASSERT_TRUE(events.waitFor(kImageDelivered, images + 1));
        ASSERT_EQ(capture->finalize(), CAP_OK);
    }

    // The plug-in's capture object from a library loaded here, or null.
    ZoCaptureBase* loadPlugin() {
        library_ = platformLoadLibrary(pluginPath_);
        EXPECT_NE(library_, nullptr) << platformLastLoadErrorText();
        auto getCapPlugins = reinterpret_cast<GetCapPluginsFunction>(platformLookupSymbol(library_, "getCapPlugins"));
        ZoCaptureBase** list = getCapPlugins ? getCapPlugins() : nullptr;
        return list ? list[0] : nullptr;
    }

    void unloadPlugin() {
        platformFreeLibrary(library_);
        library_ = nullptr;
        ASSERT_TRUE(unloadedInTime()) << pluginPath_ << " stayed loaded after its last unload";
    }

    void runLoadCycle() {
        ZoCaptureBase* capture = loadPlugin();
        ASSERT_NE(capture, nullptr);
        runSession(capture);
        unloadPlugin();
    }

    // Unloading may wait for the plug-in's thread to leave the library.
    bool unloadedInTime() const {
        return eventually([this] { return platformLoadedLibraryPath(pluginPath_).empty(); },
                          std::chrono::duration_cast<std::chrono::milliseconds>(kThreadSettleTime));
    }

    ScannerEmulator emu_;
    PlatformLibrary library_ = nullptr;
    const char* pluginPath_ = std::getenv("ZOCAP_PLUGIN");
    std::string sensorId_;
};

TEST_F(NothingLeftBehind, SessionsOnOneLoadedPlugin) {
    ZoCaptureBase* capture = loadPlugin();
    ASSERT_NE(capture, nullptr);
    for (int i = 0; i < kWarmUps; ++i) ASSERT_NO_FATAL_FAILURE(runSession(capture)) << "warm-up " << i;
    const ProcessResources before = settledSample(sample());
    for (int i = 0; i < kSessions; ++i) ASSERT_NO_FATAL_FAILURE(runSession(capture)) << "session " << i;
    checkNothingLeft(before, settledSample(before), kSessions, "initialize/capture/finalize sessions");
    unloadPlugin();
}

TEST_F(NothingLeftBehind, LoadSessionUnloadCycles) {
    for (int i = 0; i < kWarmUps; ++i) ASSERT_NO_FATAL_FAILURE(runLoadCycle()) << "warm-up " << i;
    const ProcessResources before = settledSample(sample());
    for (int i = 0; i < kLoadCycles; ++i) ASSERT_NO_FATAL_FAILURE(runLoadCycle()) << "cycle " << i;
    const ProcessResources after = settledSample(before);
    // Measured afterwards: that library's own leftovers must not count.
    const int64_t runtimeHandles = runtimeHandlesLeftBy(kLoadCycles);
    checkNothingLeft(before, after, kLoadCycles, "load/session/unload cycles", runtimeHandles);
}

}  // namespace
