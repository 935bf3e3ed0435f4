// A host written against the public header: it drives the emulated scanner
// through the emulator's control exports and records every callback into a
// timeline. It meets the monitor loop in one of two ways (Pacing).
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
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/LockStep.h"
#include "support/PluginLibrary.h"
#include "support/ScannerEmulator.h"
#include "support/VirtualPacer.h"
#include "Timeline.h"
#include "ZoCapture.h"
#include "capture/ZoCaptureFutronic.h"

// finalize ends the pause under way at once, so it waits for the scanner
// calls and callbacks of the pass in progress; this leaves room for a slow
// machine.
constexpr std::chrono::milliseconds kFinalizeBound{2000};

// In lock step a wait gives up after this many passes: more than any
// scenario needs to reach the state it waits for.
constexpr int kPassLimit = 40;

enum class Pacing {
    // Pass by pass, as a driver is tested against a recording: a capture
    // object built from the plug-in's code, whose pauses hand the turn to
    // the test (support/VirtualPacer.h). The test acts only while the loop
    // waits at a pause, so each check sees one moment between two passes.
    LockStep,
    // The plug-in loaded by path as a host loads it, with its own monitor
    // thread and pacer in real time.
    RealTime,
};

struct TextResult {
    int32_t result;
    std::string text;
};

class EngineTest : public ::testing::Test {
protected:
    // Runs on the monitor thread inside each callback, after it is recorded.
    using Hook = std::function<void(const CallbackRecord&)>;

    explicit EngineTest(Pacing pacing = Pacing::LockStep) : pacing_(pacing) {}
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

    // The one wait: true once condition() holds. In lock step the loop runs
    // pass by pass (at most kPassLimit passes) and the condition is looked
    // at between passes; in real time it is polled (support/Eventually.h).
    bool waitUntil(const std::function<bool()>& condition);
    // Waits until entryPoint has been called `more` times beyond now.
    bool waitForMoreCalls(const char* entryPoint, int more);

    // Lock step only. One pass: the loop runs to its next pause (or its
    // end); false when it has ended.
    bool runPass();
    // The pauses the loop has made so far, in milliseconds, in order.
    std::vector<uint32_t> pauses() const;
    // Whether the monitor loop has returned.
    bool loopEnded() { return lockStep_.monitorEnded(); }
    // The object as the plug-in's code sees it, whose loop state can be read.
    ZoCaptureFutronic* ownCapture() const { return ownCapture_; }

    std::vector<EmuLogEntry> emulatorLog() const;
    // Log entries from index `from` on, as "SetDiodesStatus(255,0)" and so on.
    std::vector<std::string> loggedCalls(size_t from = 0) const;
    // Only the LED calls, as "green,red".
    std::vector<std::string> ledCalls(size_t from = 0) const;

    TextResult versionInfo(const std::string& id);
    TextResult captureInfo(const std::string& id);
    TextResult serialNumber(const std::string& id);

    ScannerEmulator emu;
    // The plug-in as loaded by path, in real time only.
    std::unique_ptr<PluginLibrary> plugin;
    ZoCaptureBase* capture = nullptr;
    Timeline timeline;
    std::thread::id hostThread;
    std::string sensorId;
    bool initialized = false;

private:
    static void ZOCAP_CALLBACK onStatus(const char* id, int32_t event);
    static void ZOCAP_CALLBACK onCaptureStatus(const char* id, int32_t event);
    static void ZOCAP_CALLBACK onImage(const char* id, int32_t width, int32_t height, const unsigned char* pixels,
                                       int32_t xResolution, int32_t yResolution);
    static void deliver(CallbackRecord record);

    void setUpLockStep();

    const Pacing pacing_;
    ZoCaptureFutronic* ownCapture_ = nullptr;
    std::mutex hookMutex_;
    Hook hook_;
    LockStep lockStep_;
    mutable std::mutex pausesMutex_;
    std::vector<uint32_t> pauses_;
    VirtualPacer pacer_{lockStep_, [this](uint32_t milliseconds, uint64_t) {
                            std::lock_guard<std::mutex> lock(pausesMutex_);
                            pauses_.push_back(milliseconds);
                        }};
};

std::string describe(const EmuLogEntry& entry);
// Reads a zero-terminated string of at most `capacity` bytes; a string that
// is not terminated within them yields "<unterminated>".
std::string boundedString(const char* text, size_t capacity);

#endif
