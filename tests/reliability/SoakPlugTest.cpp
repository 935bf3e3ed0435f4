// One initialized plug-in while devices are attached and detached over and
// over, each giving a touch: the capture is started from inside the plugged
// callback. Nothing may be lost and the resident size must stay flat.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "Durations.h"
#include "PluginLibrary.h"
#include "ScannerEmulator.h"
#include "SoakSupport.h"

namespace {

// Repeats attach, touch, lift and detach against a plug-in that is initialized once, and waits
// after each change for the event that shows it arrived. The plugged callback starts the capture,
// and the callbacks hand their results to the test through the atomics and the event counter
// below. The counts run on over the whole test, so cycle 0 waits for the first touch and cycle 9
// for the tenth.
constexpr long kWarmUpCycles = 3;
EventCounter events;
std::atomic<ZoCaptureBase*> soakCapture{nullptr};
std::atomic<int> startFailures{0};
std::atomic<long> images{0};
std::atomic<long> blankImages{0};

void ZOCAP_CALLBACK onCaptureStatus(const char*, int32_t event) { events.add(event); }

void ZOCAP_CALLBACK onImage(const char*, int32_t width, int32_t height, const unsigned char* pixels, int32_t, int32_t) {
    long sum = 0;
    for (int32_t i = 0; i < width * height; ++i) sum += pixels[i];
    ++images;
    if (sum == 0) ++blankImages;
}

void ZOCAP_CALLBACK onStatus(const char* id, int32_t event) {
    if (event == CAP_EVENT_SENSOR_PLUGGED &&
        soakCapture.load()->startCapture(id, &onCaptureStatus, &onImage, 0) != CAP_OK)
        ++startFailures;
    events.add(event);
}

EmuDevice deviceForCycle(const ScannerEmulator& emu, long cycle) {
    if (cycle % 2) return emu.deviceWith(13, "");  // named by model, no serial number read
    char serial[16];
    // The remainder keeps the serial at eight characters: cycle 12346 gives SOAK2346.
    std::snprintf(serial, sizeof serial, "SOAK%04ld", cycle % 10000);
    return emu.deviceWith(5, serial);
}

TEST(SoakPlug, PlugUnplugCyclesWithCapturesLoseNothingAndKeepTheResidentSizeFlat) {
    PluginLibrary plugin;
    ScannerEmulator emu;
    ASSERT_TRUE(plugin.loaded() && emu.loaded());
    ZoCaptureBase* capture = plugin.capture();
    ASSERT_NE(capture, nullptr);
    // The plugged callback loads this pointer, so it must be set before initialize can bring an
    // event.
    soakCapture = capture;
    ASSERT_EQ(capture->initialize(&onStatus), CAP_OK);

    const RunBound bound = soakBound();
    SoakFigures figures;
    long cycle = 0;
    for (; bound.goOn(cycle); ++cycle) {
        // The emulator's call log is the test's memory, not the plug-in's.
        emu.emuClearLog();
        const int n = static_cast<int>(cycle) + 1;
        const EmuDevice device = deviceForCycle(emu, cycle);
        // The finger is down before the device appears, so the capture has a touch to find once it
        // starts.
        emu.emuSetFinger(EMU_FINGER_REAL);
        emu.emuAttach(&device);
        ASSERT_TRUE(events.waitFor(CAP_EVENT_FINGER_PLACED, n)) << "cycle " << cycle;
        emu.emuSetFinger(EMU_FINGER_NONE);
        ASSERT_TRUE(events.waitFor(CAP_EVENT_FINGER_REMOVED, n)) << "cycle " << cycle;
        emu.emuDetach();
        // Waiting here keeps the next attach from overtaking this unplug.
        ASSERT_TRUE(events.waitFor(CAP_EVENT_SENSOR_UNPLUGGED, n)) << "cycle " << cycle;
        if (cycle + 1 == kWarmUpCycles) figures.sampleFirst();
    }
    figures.sampleLast(cycle);
    // The report expects no open handle, so the plug-in is finalized before it.
    ASSERT_EQ(capture->finalize(), CAP_OK);
    reportAndCheckSoak(figures, "plug/unplug cycles with a touch each", kWarmUpCycles, emu);
    EXPECT_EQ(events.count(CAP_EVENT_SENSOR_PLUGGED), figures.cycles);
    EXPECT_EQ(startFailures.load(), 0) << "startCapture from the plugged callback";
    EXPECT_EQ(images.load(), figures.cycles) << "one image per touch";
    EXPECT_EQ(blankImages.load(), 0) << "a real finger's frame is not blank";
}

}  // namespace
