// What the integration guide promises a host beyond the operations' results:
// a null status callback is allowed, and the library may be unloaded once
// finalize has returned or the object was destroyed from a callback. Each test runs in a process of its own, because
// the unload must drop the process's only load of the plug-in.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "PluginLibrary.h"
#include "ScannerEmulator.h"
#include "ThreadCount.h"
#include "Eventually.h"

namespace {

// The default emulated device's serial number is 12345678ABC.
const char* const kSensorId = "Futr12345678";

std::atomic<int> imagesSeen{0};
std::atomic<int> statusEventsSeen{0};

void ZOCAP_CALLBACK countStatus(const char*, int32_t) { ++statusEventsSeen; }
void ZOCAP_CALLBACK countImage(const char*, int32_t, int32_t, const unsigned char*, int32_t, int32_t) { ++imagesSeen; }

bool identified(ZoCaptureBase* capture) {
    char* serial = nullptr;
    return capture->getSerialNumber(kSensorId, &serial) == CAP_OK;
}

// Without a status callback events 20 and 21 go nowhere; a host that knows
// the sensor id still captures.
TEST(HostContract, InitializeWithoutAStatusCallbackRunsAndCaptures) {
    ScannerEmulator emu;
    PluginLibrary plugin;
    ASSERT_TRUE(emu.loaded() && plugin.loaded());
    ZoCaptureBase* capture = plugin.capture();
    EmuDevice device = emu.defaultDevice();
    emu.emuAttach(&device);
    ASSERT_EQ(capture->initialize(nullptr), CAP_OK);
    ASSERT_TRUE(eventually([&] { return identified(capture); }));
    // Idle passes come after the identification, which ends any capture.
    ASSERT_TRUE(eventually([&] { return emu.emuCallCount("ftrScanIsFingerPresent") > 0; }));
    ASSERT_EQ(capture->startCapture(kSensorId, countStatus, countImage, 0), CAP_OK);
    emu.emuSetFinger(EMU_FINGER_REAL);
    EXPECT_TRUE(eventually([] { return imagesSeen.load() >= 1; }));
    emu.emuSetFinger(EMU_FINGER_NONE);
    EXPECT_TRUE(eventually([] { return statusEventsSeen.load() >= 2; })) << "finger placed and removed";

    emu.emuDetach();
    EXPECT_TRUE(eventually([&] { return emu.emuOpenHandles() == 0; })) << "the unplug is handled";
    emu.emuAttach(&device);
    EXPECT_TRUE(eventually([&] { return emu.emuOpenHandles() == 1; })) << "and so is the next plug";
    EXPECT_EQ(capture->finalize(), CAP_OK);
}

ZoCaptureBase* captureObjectOf(PlatformLibrary library) {
    auto getCapPlugins = reinterpret_cast<GetCapPluginsFunction>(platformLookupSymbol(library, "getCapPlugins"));
    return getCapPlugins ? getCapPlugins()[0] : nullptr;
}

// Unloading frees no capture object; held here, as a host holds its
// pointer, each stays reachable memory.
ZoCaptureBase* leftByUnload[2] = {};

// An object of a fresh load knows no sensor: the reload is a real one.
TEST(HostContract, LibraryMayBeUnloadedAfterFinalizeAndLoadedAgain) {
    ScannerEmulator emu;
    ASSERT_TRUE(emu.loaded());
    EmuDevice device = emu.defaultDevice();
    emu.emuAttach(&device);
    const char* path = std::getenv("ZOCAP_PLUGIN");
    for (int load = 0; load < 2; ++load) {
        SCOPED_TRACE(load);
        PlatformLibrary library = platformLoadLibrary(path);
        ASSERT_NE(library, nullptr);
        ZoCaptureBase* capture = captureObjectOf(library);
        ASSERT_NE(capture, nullptr);
        leftByUnload[load] = capture;
        EXPECT_FALSE(identified(capture)) << "a fresh object";
        const int threadsBefore = threadCountBaseline();
        ASSERT_EQ(capture->initialize(countStatus), CAP_OK);
        EXPECT_TRUE(eventually([&] { return identified(capture); }));
        EXPECT_EQ(capture->finalize(), CAP_OK);
        EXPECT_EQ(emu.emuOpenHandles(), 0);
        // No thread of the plug-in is left to run unmapped code (a system
        // may list a thread that has ended for a moment after the join).
        EXPECT_TRUE(threadCountFallsTo(threadsBefore));
        platformFreeLibrary(library);
    }
}

// The host destroys the object from its event-21 callback and unloads the
// library on another thread before that callback has returned: the callback
// returns into the plug-in only after the unload, so any plug-in code left
// unmapped would be run at once.
struct UnloadRound {
    std::mutex mutex;
    std::condition_variable changed;
    ZoCaptureBase* capture = nullptr;
    bool destroyed = false;
    bool unloaded = false;
};
// One per round and never freed: a callback may still be waking from its
// wait when the next round begins.
const int kUnloadRounds = 30;
UnloadRound unloadRounds[kUnloadRounds];
std::atomic<UnloadRound*> currentRound{nullptr};

void ZOCAP_CALLBACK destroyAndWaitForTheUnload(const char*, int32_t event) {
    if (event != CAP_EVENT_SENSOR_PLUGGED) return;
    UnloadRound& round = *currentRound.load();
    zoCaptureDestroy(round.capture);
    std::unique_lock<std::mutex> lock(round.mutex);
    round.destroyed = true;
    round.changed.notify_all();
    round.changed.wait_for(lock, std::chrono::seconds(10), [&] { return round.unloaded; });
}

TEST(HostContract, LibraryMayBeUnloadedAsSoonAsACallbackHasDestroyedTheObject) {
    ScannerEmulator emu;
    ASSERT_TRUE(emu.loaded());
    EmuDevice device = emu.defaultDevice();
    emu.emuAttach(&device);
    const char* path = std::getenv("ZOCAP_PLUGIN");
    for (int load = 0; load < kUnloadRounds; ++load) {
        SCOPED_TRACE(load);
        UnloadRound& round = unloadRounds[load];
        currentRound = &round;
        PlatformLibrary library = platformLoadLibrary(path);
        ASSERT_NE(library, nullptr);
        round.capture = captureObjectOf(library);
        ASSERT_NE(round.capture, nullptr);
        ASSERT_EQ(round.capture->initialize(destroyAndWaitForTheUnload), CAP_OK);
        std::unique_lock<std::mutex> lock(round.mutex);
        ASSERT_TRUE(round.changed.wait_for(lock, std::chrono::seconds(10), [&] { return round.destroyed; }));
        platformFreeLibrary(library);
        round.unloaded = true;
        round.changed.notify_all();
        lock.unlock();
        // The session the destruction ended closed its device; the next
        // round's object opens it afresh.
        EXPECT_TRUE(eventually([&] { return emu.emuOpenHandles() == 0; }));
#ifdef _WIN32
        EXPECT_TRUE(eventually([] { return GetModuleHandleA("ZoCaptureFutronic.dll") == nullptr; }))
            << "the monitor thread gives its reference to the library up as it ends";
#else
        void* pinned = dlopen(path, RTLD_LAZY | RTLD_NOLOAD);
        EXPECT_NE(pinned, nullptr) << "a thread nobody joins keeps the library loaded";
        if (pinned) dlclose(pinned);
#endif
    }
}

}  // namespace
