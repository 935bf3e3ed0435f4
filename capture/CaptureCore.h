// The state and behaviour behind the capture object: the host operations,
// the lifecycle and the device monitor loop that its monitor thread runs.
//
// The core outlives the object the host sees: the object, the running
// monitor thread and a finalize under way each hold it, and the last to let
// go frees it, so a host that destroys the object from a callback while
// another thread finalizes never frees state that the loop still uses.
//
// Shared state and its protection:
// - the byte flags, deviceHandle, the callbacks and the context word are
//   atomics; `capturing` is released by startCapture after it stored the
//   callbacks and acquired by the loop at the start of each pass;
// - the sensor identity and the capture property guard themselves;
// - scannerMutex is held for every call into the scanner library, and for
//   the calls that must stay together (a frame read and the error reads that
//   interpret it; a finger check and its system error; the open sequence up
//   to the identification), so the library never has two callers; host
//   operations call it only while the device is announced (deviceOpen),
//   tested under that lock;
// - captureMutex makes startCapture's and stopCapture's tests and writes one
//   step each, and tells a stopCapture on a host thread when the capture
//   callback under way has returned; the loop runs a capture callback only
//   when no host thread has stopped a capture since the pass began;
// - lifecycleMutex serialises initialize, finalize and destruction on host
//   threads; the monitor thread never takes it.
// No lock but lifecycleMutex is held across a host callback or a pause.
#ifndef CAPTURE_CAPTURECORE_H
#define CAPTURE_CAPTURECORE_H

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <utility>

#include "LoopPacer.h"
#include "Runnable.h"
#include "ZoCapture.h"
#include "info/InformationStrings.h"
#include "info/ParameterString.h"
#include "info/SensorIdentity.h"
#include "scanner/FutronicInter.h"
#include "scanner/ScanApi.h"

class MonitorThread;

// The loop's state, named from the flags it is made of (the loop keeps no
// state variable of its own: host threads write some of the flags).
enum class LoopState { NoDevice, Idle, CapturingNoFinger, FingerReported };

class CaptureCore : public Runnable {
public:
    // A core in its initial state held once by the caller, or null when
    // memory is short.
    static CaptureCore* create();
    CaptureCore(const CaptureCore&) = delete;
    CaptureCore& operator=(const CaptureCore&) = delete;

    void retain() { holders.fetch_add(1, std::memory_order_relaxed); }
    // Frees the core when this was the last holder.
    void release();

    int32_t startCapture(const char* sensorId, CapStatusCallback captureStatusCallback,
                         CapImageCallback imageCallback, int32_t context);
    int32_t stopCapture(const char* sensorId);
    int32_t initialize(CapStatusCallback statusCallback);
    int32_t finalize();
    const char* getIdPrefix() const { return identity.idPrefix(); }
    int32_t getSerialNumber(const char* sensorId, char** out);
    int32_t getCaptureInfo(const char* sensorId, char** out);
    int32_t getVersionInfo(const char* sensorId, char** out);
    int32_t setParameters(const char* sensorId, const char* parameters);
    int32_t getReservedValue(int32_t* out) const;

    // Writes the open device's model code (at most 6 bytes) into out.
    int32_t getModelCode(const char* sensorId, char* out);
    // Records scanner property 3 under the given name for getCaptureInfo.
    void readCaptureProperty(const char* name);
    int32_t setLfd(int32_t value);
    int32_t setLfdLevel(int32_t level);
    int32_t setLfdParam(int32_t value);

    // The host let go of the object: finalizes it, or, on the monitor thread,
    // ends the session without joining itself. The caller then releases.
    void destroyByHost();

    // The device monitor loop.
    int32_t run() override;
    LoopState loopState() const;
    bool isInitialized() const { return initialized.load(); }
    // For tests and fuzzing: null restores the real-time pacer. Only while
    // not initialized.
    void setLoopPacer(LoopPacer* pacer);

private:
    // Released: the object was destroyed from one of its callbacks, and the
    // loop must return without touching the session.
    enum class PassEnd { Next, Exit, Halt, Released };

    CaptureCore();
    ~CaptureCore() override;
    bool usable() const { return identity.usable() && captureProperty.usable() && ownPacer.usable(); }

    bool onMonitorThread() const;
    // A device is open, identified and announced with event 21.
    bool announced() const { return deviceOpen.load(); }

    // Lifecycle.
    int32_t initializeLocked(CapStatusCallback callback);
    int32_t finalizeLocked();
    int32_t stopCaptureAndWait(const char* candidate, bool fromHostThread);
    void stopLoop();
    void destroyOnMonitorThread();
    void releaseMonitorThread();
    void releaseScanner();

    // State transitions: each writes its flags here and nowhere else.
    void enterNoDevice();
    void enterAnnounced();
    void endCapture();
    void setFingerReported(bool reported);
    // Sets fingerReported unless the capture of this pass has been stopped.
    void reportFingerForThisPass();

    // The loop's passes and exits.
    enum class OpenOutcome { NoDevice, Failed, Halted, Identified };
    PassEnd openSequence();
    OpenOutcome openAndIdentify();
    void failOpen(bool releaseFrame);
    bool acceptImageSize() const;
    bool allocateFrameBuffer();
    void releaseFrameBuffer();
    void applyDefaultDetectionSettings();
    PassEnd idlePass();
    PassEnd capturePass();
    bool deliverFirstFrame();
    bool deliverFakeFingerImage();
    void applyCaptureLedRule();
    PassEnd loseDevice();
    void closeDeviceLocked();
    int32_t exitLoop();
    PassEnd pause(uint32_t milliseconds);

    // Calls the host (when the callback is present); false when the callback
    // destroyed the object.
    template <typename Call>
    bool callHost(Call call);
    // The same for the callbacks given to startCapture, which are skipped
    // once that capture has been stopped; stopCapture waits for one under way.
    template <typename Call>
    bool callCaptureHost(Call call);
    bool captureOfThisPassCurrent() const;
    bool notifyStatus(int32_t event);
    bool notifyCaptureStatus(int32_t event);
    bool deliverImage();

    // Scanner calls of host operations: run with the announced device's
    // handle under scannerMutex; false (nothing called) when none is.
    template <typename Call>
    bool withOpenDevice(Call call);
    // The loop's own scanner calls, each or each sequence under scannerMutex.
    template <typename Call>
    auto withScanner(Call call) -> decltype(call(std::declval<FutronicInter&>(), FtrHandle{}));
    void setLeds(uint8_t green, uint8_t red);
    void setLoopLeds(uint8_t green, uint8_t red);
    void applySetting(const ParameterSetting& setting);
    static void sendLfd(FutronicInter& library, FtrHandle device, int32_t value);
    static void sendLfdLevel(FutronicInter& library, FtrHandle device, int32_t level);
    static void sendLfdParam(FutronicInter& library, FtrHandle device, int32_t value);

    // How the current session is ending: a finalize on a host thread and a
    // destruction from a callback race for it, and the loser leaves the
    // session to the winner.
    enum class SessionEnd { None, Finalizing, DestroyedOnMonitor };

    std::atomic<int> holders{1};
    std::mutex lifecycleMutex;
    std::atomic<SessionEnd> sessionEnd{SessionEnd::None};
    // The object was destroyed from a callback and no finalize was under way.
    std::atomic<bool> releasedByCallback{false};
    std::mutex captureMutex;
    std::condition_variable captureCallbackEnded;
    // Under captureMutex: a capture callback runs, and how many captures a
    // host thread has stopped (or the loop ended).
    bool captureCallbackRunning = false;
    uint64_t captureGeneration = 0;

    FutronicInter* scanner = nullptr;
    MonitorThread* monitorThread = nullptr;
    StopSignalPacer ownPacer;
    LoopPacer* pacer = &ownPacer;
    std::atomic<CapStatusCallback> statusCallback{nullptr};
    std::atomic<CapStatusCallback> captureStatusCallback{nullptr};
    std::atomic<CapImageCallback> imageCallback{nullptr};
    std::atomic<int32_t> captureContext{0};
    SensorIdentity identity{"Futr"};
    CaptureProperty captureProperty;
    std::atomic<bool> overrideDefaultLed{false};
    int32_t reservedValue = 0;
    std::atomic<bool> fingerReported{false};
    std::atomic<bool> initialized{false};
    // The id of the thread running the loop, while it runs it; else 0.
    std::atomic<uint64_t> loopThread{0};
    std::atomic<bool> capturing{false};
    // A device is open, identified and announced with event 21.
    std::atomic<bool> deviceOpen{false};
    std::atomic<bool> parametersApplied{false};
    std::atomic<FtrHandle> deviceHandle{nullptr};
    std::mutex scannerMutex;

    // Owned by one execution of run().
    uint64_t captureOfThisPass = 0;
    ScanImageSize imageSize{};
    unsigned char* frameBuffer = nullptr;
    size_t frameBufferSize = 0;
    unsigned char fingerPresenceArea[kFingerPresenceAreaSize] = {};
};

template <typename Call>
bool CaptureCore::withOpenDevice(Call call) {
    std::lock_guard<std::mutex> lock(scannerMutex);
    FtrHandle device = deviceHandle.load(std::memory_order_relaxed);
    if (!device || !scanner || !deviceOpen) return false;
    call(*scanner, device);
    return true;
}

template <typename Call>
auto CaptureCore::withScanner(Call call) -> decltype(call(std::declval<FutronicInter&>(), FtrHandle{})) {
    std::lock_guard<std::mutex> lock(scannerMutex);
    return call(*scanner, deviceHandle.load(std::memory_order_relaxed));
}

template <typename Call>
bool CaptureCore::callHost(Call call) {
    call();
    return !releasedByCallback.load();
}

template <typename Call>
bool CaptureCore::callCaptureHost(Call call) {
    {
        std::lock_guard<std::mutex> lock(captureMutex);
        if (!captureOfThisPassCurrent()) return true;
        captureCallbackRunning = true;
    }
    call();
    {
        std::lock_guard<std::mutex> lock(captureMutex);
        captureCallbackRunning = false;
    }
    captureCallbackEnded.notify_all();
    return !releasedByCallback.load();
}

#endif
