// Creation and destruction of the one capture object.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "PluginLibrary.h"
#include "ScannerEmulator.h"

namespace {

TEST(CaptureObject, ConcurrentFirstCallsAfterADestructionCreateOneFreshObject) {
    PluginLibrary plugin;
    ASSERT_TRUE(plugin.loaded());
    zoCaptureDestroy(plugin.capture());
    EXPECT_EQ(plugin.getCapPluginsEx(-1, 0)[0], nullptr);

    const int kThreads = 8;
    std::vector<ZoCaptureBase*> seen(kThreads, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] { seen[i] = plugin.getCapPluginsEx(-1, -1) ? plugin.capture() : nullptr; });
    for (std::thread& thread : threads) thread.join();
    ZoCaptureBase* capture = plugin.capture();
    ASSERT_NE(capture, nullptr);
    for (ZoCaptureBase* each : seen) EXPECT_EQ(each, capture);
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
    for (int i = 0; i < 200 && emu.emuOpenHandles() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(emu.emuOpenHandles(), 1);

    zoCaptureDestroy(capture);
    EXPECT_EQ(emu.emuOpenHandles(), 0) << "the loop closed the device before the destructor returned";
    ZoCaptureBase* fresh = plugin.capture();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->finalize(), CAP_ERR_NOT_READY) << "the new object starts uninitialized";
    EXPECT_EQ(emu.emuBadHandleCalls(), 0);
}

}  // namespace
