// Creation and destruction of the one capture object.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "PluginLibrary.h"
#include "ScannerEmulator.h"
#include "ThreadCount.h"
#include "Eventually.h"

namespace {

ZoCaptureBase* destroyedByCallback = nullptr;
std::atomic<bool> destroyedInCallback{false};

void ZOCAP_CALLBACK destroyOnPlugged(const char*, int32_t event) {
    // Events other than the plug are ignored, and so is a plug that comes when no object is set or
    // after it has been destroyed.
    if (event != CAP_EVENT_SENSOR_PLUGGED || !destroyedByCallback) return;
    zoCaptureDestroy(destroyedByCallback);
    destroyedByCallback = nullptr;
    // Set last, so a test that sees the flag knows that the destruction has returned and the
    // pointer is cleared.
    destroyedInCallback = true;
}

TEST(CaptureObject, ConcurrentFirstCallsAfterADestructionCreateOneFreshObject) {
    PluginLibrary plugin;
    ASSERT_TRUE(plugin.loaded());
    zoCaptureDestroy(plugin.capture());
    // This form of the call only shows the emptied entry; the one with -1, -1 in the threads below
    // creates the object.
    EXPECT_EQ(plugin.getCapPluginsEx(-1, 0)[0], nullptr);

    // Each thread notes what its own call handed out. A second object would
    // show in some thread's note, and would be left unreferenced, which the
    // leak checker of the sanitized build reports too.
    const int kThreads = 8;
    std::vector<ZoCaptureBase*> handedOut(kThreads, nullptr);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            // The threads spin until all 8 have arrived, so that their creating calls overlap as
            // closely as possible.
            ready.fetch_add(1);
            while (ready.load() < kThreads) std::this_thread::yield();
            handedOut[i] = plugin.getCapPluginsEx(-1, -1)[0];
        });
    for (std::thread& thread : threads) thread.join();
    ZoCaptureBase* capture = plugin.capture();
    ASSERT_NE(capture, nullptr);
    for (int i = 0; i < kThreads; ++i) EXPECT_EQ(handedOut[i], capture) << "thread " << i;
    char* serial = nullptr;
    EXPECT_STREQ(capture->getIdPrefix(), "Futr");
    EXPECT_EQ(capture->getSerialNumber("", &serial), CAP_ERR_NOT_SUPPORTED) << "a fresh object has no serial";
}

TEST(CaptureObject, DestroyingAnInitializedObjectFinalizesItFirst) {
    ScannerEmulator emu;
    ASSERT_TRUE(emu.loaded());
    PluginLibrary plugin;
    EmuDevice device = emu.defaultDevice();
    emu.emuAttach(&device);
    ZoCaptureBase* capture = plugin.capture();
    ASSERT_EQ(capture->initialize(nullptr), CAP_OK);
    ASSERT_TRUE(eventually([&] { return emu.emuOpenHandles() == 1; }));

    zoCaptureDestroy(capture);
    EXPECT_EQ(emu.emuOpenHandles(), 0) << "the loop closed the device before the destructor returned";
    ZoCaptureBase* fresh = plugin.capture();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->finalize(), CAP_ERR_NOT_READY) << "the new object starts uninitialized";
    EXPECT_EQ(emu.emuBadHandleCalls(), 0);
}

TEST(CaptureObject, DestroyingFromItsOwnCallbackEndsTheLoopAndClosesTheDevice) {
    ScannerEmulator emu;
    ASSERT_TRUE(emu.loaded());
    PluginLibrary plugin;
    EmuDevice device = emu.defaultDevice();
    emu.emuAttach(&device);
    destroyedByCallback = plugin.capture();
    const int threadsBefore = threadCountBaseline();
    ASSERT_EQ(destroyedByCallback->initialize(destroyOnPlugged), CAP_OK);

    ASSERT_TRUE(eventually([] { return destroyedInCallback.load(); }));
    ASSERT_TRUE(threadCountFallsTo(threadsBefore)) << "the monitor thread has ended";
    EXPECT_EQ(emu.emuOpenHandles(), 0) << "the loop's exit closed the device";
    EXPECT_EQ(emu.emuCallCount("ftrScanOpenDevice"), 1) << "nothing polled the scanner after the destruction";
    EXPECT_EQ(emu.emuBadHandleCalls(), 0);

    ZoCaptureBase* fresh = plugin.capture();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->finalize(), CAP_ERR_NOT_READY) << "a fresh object, not the destroyed one";
}

}  // namespace
