// initialize and finalize over and over, with a device attached: some cycles
// capture a touch, some wait for the device to be identified, some finalize
// while the loop is still opening it. Nothing may be lost and the resident
// size must stay flat.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>

#include "Durations.h"
#include "PluginLibrary.h"
#include "ScannerEmulator.h"
#include "SoakSupport.h"

namespace {

constexpr long kWarmUpCycles = 20;
EventCounter events;

void ZOCAP_CALLBACK onStatus(const char*, int32_t event) { events.add(event); }
void ZOCAP_CALLBACK onCaptureStatus(const char*, int32_t event) { events.add(event); }

TEST(SoakLifecycle, InitializeFinalizeCyclesLoseNothingAndKeepTheResidentSizeFlat) {
    PluginLibrary plugin;
    ScannerEmulator emu;
    ASSERT_TRUE(plugin.loaded() && emu.loaded());
    ZoCaptureBase* capture = plugin.capture();
    ASSERT_NE(capture, nullptr);
    EmuDevice device = emu.defaultDevice();
    emu.emuAttach(&device);
    emu.emuSetFinger(EMU_FINGER_REAL);

    const RunBound bound = soakBound();
    SoakFigures figures;
    long cycle = 0;
    for (; bound.goOn(cycle); ++cycle) {
        // The emulator's call log is the test's memory, not the plug-in's.
        emu.emuClearLog();
        const int plugged = events.count(CAP_EVENT_SENSOR_PLUGGED);
        const int placed = events.count(CAP_EVENT_FINGER_PLACED);
        ASSERT_EQ(capture->initialize(&onStatus), CAP_OK) << "cycle " << cycle;
        if (cycle % 2 == 0) {
            ASSERT_TRUE(events.waitFor(CAP_EVENT_SENSOR_PLUGGED, plugged + 1)) << "cycle " << cycle;
        }
        if (cycle % 4 == 0) {
            // The default device has a serial number, so its id is known.
            const std::string id = std::string("Futr") + std::string(device.serial, 8);
            ASSERT_EQ(capture->startCapture(id.c_str(), &onCaptureStatus, nullptr, 0), CAP_OK);
            ASSERT_TRUE(events.waitFor(CAP_EVENT_FINGER_PLACED, placed + 1)) << "cycle " << cycle;
        }
        ASSERT_EQ(capture->finalize(), CAP_OK) << "cycle " << cycle;
        if (cycle + 1 == kWarmUpCycles) figures.sampleFirst();
    }
    figures.sampleLast(cycle);
    reportAndCheckSoak(figures, "initialize/finalize cycles", kWarmUpCycles, emu);
}

}  // namespace
