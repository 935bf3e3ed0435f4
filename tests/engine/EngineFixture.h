// A host written against the public header only: it loads the plug-in by
// path, drives the emulated scanner through the emulator's control exports,
// and records every callback into a timeline.
//
// Teardown finalizes and then checks what must hold after every scenario: no
// device left open, no scanner call on a closed or unknown handle, and no
// callback ever made on the host's own thread.
#ifndef TESTS_ENGINE_ENGINEFIXTURE_H
#define TESTS_ENGINE_ENGINEFIXTURE_H

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/PluginLibrary.h"
#include "support/ScannerEmulator.h"
#include "Timeline.h"
#include "ZoCapture.h"

// finalize waits for one 50 ms step or one 100 ms pause plus the scanner
// calls under way; this leaves room for a slow machine.
constexpr std::chrono::milliseconds kFinalizeBound{2000};

struct TextResult {
    int32_t result;
    std::string text;
};

class EngineTest : public ::testing::Test {
protected:
    // Runs on the monitor thread inside each callback, after it is recorded.
    using Hook = std::function<void(const CallbackRecord&)>;

    void SetUp() override;
    void TearDown() override;

    EmuDevice makeDevice(uint8_t compatibility, const std::string& serial, uint32_t property3 = 1) const;
    void attach(const EmuDevice& device) { emu.emuAttach(&device); }
    void initialize();
    void finalize();
    // Attach, initialize and wait for the first plugged event; the sensor id
    // it carried is left in sensorId.
    bool bringUp(const EmuDevice& device);

    std::optional<CallbackRecord> waitForEvent(Channel channel, int32_t event, int nth = 1);
    std::optional<CallbackRecord> waitForImage(int nth = 1);
    std::optional<std::string> waitForPlugged(int nth = 1);

    int32_t startCapture(const std::string& id, bool withImageCallback = true);
    void setHook(Hook hook);

    // The emulator has no notification, so its counters are polled.
    bool pollUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = kWaitTimeout);
    // Waits until entryPoint has been called `more` times beyond now.
    bool waitForMoreCalls(const char* entryPoint, int more);

    std::vector<EmuLogEntry> emulatorLog() const;
    // Log entries from index `from` on, as "SetDiodesStatus(255,0)" and so on.
    std::vector<std::string> loggedCalls(size_t from = 0) const;
    // Only the LED calls, as "green,red".
    std::vector<std::string> ledCalls(size_t from = 0) const;

    TextResult versionInfo(const std::string& id);
    TextResult captureInfo(const std::string& id);
    TextResult serialNumber(const std::string& id);

    ScannerEmulator emu;
    PluginLibrary plugin;
    ZoCaptureBase* capture = nullptr;
    Timeline timeline;
    std::thread::id hostThread;
    std::string sensorId;
    bool initialized = false;

private:
    static void ZOCAP_CALLBACK onStatus(const char* id, int32_t event);
    static void ZOCAP_CALLBACK onCaptureStatus(const char* id, int32_t event);
    static void ZOCAP_CALLBACK onImage(const char* id, int32_t width, int32_t height,
                                       const unsigned char* pixels, int32_t xResolution,
                                       int32_t yResolution);
    static void deliver(CallbackRecord record);

    std::mutex hookMutex_;
    Hook hook_;
};

std::string describe(const EmuLogEntry& entry);
// Reads a zero-terminated string of at most `capacity` bytes; a string that
// is not terminated within them yields "<unterminated>".
std::string boundedString(const char* text, size_t capacity);

#endif
