// The loop's named state follows the flags through a device's life: the
// object is built from the plug-in's code, so its state can be read.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "ScannerEmulator.h"
#include "capture/ZoCaptureFutronic.h"

namespace {
bool reaches(ZoCaptureFutronic* capture, LoopState state) {
    for (int i = 0; i < 500; ++i) {
        if (capture->loopState() == state) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The state is named from flags the host operations write, so reading it
// back after such a write proves nothing: the loop must be seen making the
// passes of that state, a call of the pass's own entry point beginning and
// ending in it.
bool makesPassesOf(ZoCaptureFutronic* capture, ScannerEmulator& emu, LoopState state, const char* entryPoint) {
    for (int i = 0; i < 500; ++i) {
        const int32_t before = emu.emuCallCount(entryPoint);
        const bool inState = capture->loopState() == state;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (inState && capture->loopState() == state) {
            for (int j = 0; j < 500 && emu.emuCallCount(entryPoint) < before + 2; ++j)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (emu.emuCallCount(entryPoint) >= before + 2 && capture->loopState() == state) return true;
        }
    }
    return false;
}

std::mutex pluggedMutex;
std::string plugged;
void ZOCAP_CALLBACK rememberPlugged(const char* sensorId, int32_t event) {
    std::lock_guard<std::mutex> lock(pluggedMutex);
    if (event == CAP_EVENT_SENSOR_PLUGGED) plugged = sensorId;
}
std::string pluggedId() {
    std::lock_guard<std::mutex> lock(pluggedMutex);
    return plugged;
}

TEST(LoopState, NamesEachStageOfADevicesLife) {
    ScannerEmulator emu;
    ASSERT_TRUE(emu.loaded());
    ZoCaptureFutronic* capture = ZoCaptureFutronic::create();
    ASSERT_NE(capture, nullptr);
    EXPECT_EQ(capture->loopState(), LoopState::NoDevice);

    EmuDevice device = emu.defaultDevice();
    emu.emuAttach(&device);
    ASSERT_EQ(capture->initialize(rememberPlugged), CAP_OK);
    ASSERT_TRUE(reaches(capture, LoopState::Idle));
    EXPECT_TRUE(makesPassesOf(capture, emu, LoopState::Idle, "ftrScanIsFingerPresent"));
    ASSERT_EQ(capture->startCapture(pluggedId().c_str(), nullptr, nullptr, 0), CAP_OK);
    EXPECT_TRUE(makesPassesOf(capture, emu, LoopState::CapturingNoFinger, "ftrScanGetFrame"));
    emu.emuSetFinger(EMU_FINGER_REAL);
    EXPECT_TRUE(reaches(capture, LoopState::FingerReported));
    emu.emuSetFinger(EMU_FINGER_NONE);
    EXPECT_TRUE(reaches(capture, LoopState::CapturingNoFinger));
    ASSERT_EQ(capture->stopCapture(pluggedId().c_str()), CAP_OK);
    EXPECT_TRUE(makesPassesOf(capture, emu, LoopState::Idle, "ftrScanIsFingerPresent"));
    emu.emuDetach();
    EXPECT_TRUE(reaches(capture, LoopState::NoDevice));

    emu.emuAttach(&device);
    ASSERT_TRUE(reaches(capture, LoopState::Idle));
    ASSERT_EQ(capture->finalize(), CAP_OK);
    EXPECT_EQ(capture->loopState(), LoopState::NoDevice) << "the loop's exit leaves no device";
    zoCaptureDestroy(capture);
}
}  // namespace
