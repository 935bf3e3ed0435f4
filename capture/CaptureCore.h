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
// - deviceMutex serialises the loop's opening and closing of the device with
//   the scanner calls of host operations, which read deviceHandle afresh under
//   it; `scanner` is only used while deviceHandle is non-zero under it, or on
//   the monitor thread;
// - lifecycleMutex serialises initialize, finalize and destruction on host
//   threads; the monitor thread never takes it.
// No lock but lifecycleMutex is held across a host callback or a pause.
#ifndef CAPTURE_CAPTURECORE_H
#define CAPTURE_CAPTURECORE_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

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

    int32_t startCapture(const char* candidate, CapStatusCallback statusOfCapture, CapImageCallback images,
                         int32_t context);
    int32_t stopCapture(const char* candidate);
    int32_t initialize(CapStatusCallback statusCallback);
    int32_t finalize();
    const char* getIdPrefix() const { return identity.idPrefix(); }
    int32_t getSerialNumber(const char* candidate, char** out);
    int32_t getCaptureInfo(const char* candidate, char** out);
    int32_t getVersionInfo(const char* candidate, char** out);
    int32_t setParameters(const char* candidate, const char* parameters);
    int32_t getReservedValue(int32_t* out) const;

    // Writes the open device's model code (at most 6 bytes) into out.
    int32_t getModelCode(const char* candidate, char* out);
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
    void setLoopPacer(LoopPacer* replacement);

private:
    // Released: the object was destroyed from one of its callbacks, and the
    // loop must return without touching the session.
    enum class PassEnd { Next, Exit, Halt, Released };

    CaptureCore();
    ~CaptureCore() override;
    bool usable() const { return identity.usable() && captureProperty.usable() && ownPacer.usable(); }

    bool onMonitorThread() const;
    bool hasDeviceHandle() const { return deviceHandle.load(std::memory_order_relaxed) != nullptr; }

    // Lifecycle.
    int32_t initializeLocked(CapStatusCallback callback);
    int32_t finalizeLocked();
    void stopLoop();
    void destroyOnMonitorThread();
    void releaseMonitorThread();
    void releaseScanner();

    // State transitions: each writes its flags here and nowhere else.
    void enterNoDevice();
    void enterAnnounced();
    void setFingerReported(bool reported);

    // The loop's passes and exits.
    PassEnd openSequence();
    PassEnd failOpen(bool releaseFrame);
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
    void closeDevice();
    int32_t exitLoop();
    PassEnd pause(uint32_t milliseconds);

    // Calls the host (when the callback is present); false when the callback
    // destroyed the object.
    template <typename Call>
    bool callHost(Call call);
    bool notifyStatus(int32_t event);
    bool notifyCaptureStatus(int32_t event);
    bool deliverImage();

    // Scanner calls of host operations: run with the open device's handle
    // under deviceMutex; false (nothing called) when no device is open.
    template <typename Call>
    bool withOpenDevice(Call call);
    void setLeds(uint8_t green, uint8_t red);
    void applySetting(const ParameterSetting& setting);

    // How the current session is ending: a finalize on a host thread and a
    // destruction from a callback race for it, and the loser leaves the
    // session to the winner.
    enum class SessionEnd { None, Finalizing, DestroyedOnMonitor };

    std::atomic<int> holders{1};
    std::mutex lifecycleMutex;
    std::atomic<SessionEnd> sessionEnd{SessionEnd::None};
    // The object was destroyed from a callback and no finalize was under way.
    std::atomic<bool> releasedByCallback{false};
    // Makes startCapture's and stopCapture's tests and writes one step each.
    std::mutex captureMutex;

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
    std::atomic<bool> capturing{false};
    // A device is open, identified and announced with event 21.
    std::atomic<bool> deviceOpen{false};
    std::atomic<bool> parametersApplied{false};
    std::atomic<FtrHandle> deviceHandle{nullptr};
    std::mutex deviceMutex;

    // Owned by one execution of run().
    ScanImageSize imageSize{};
    unsigned char* frameBuffer = nullptr;
    size_t frameBufferSize = 0;
    unsigned char fingerPresenceArea[kFingerPresenceAreaSize] = {};
};

template <typename Call>
bool CaptureCore::withOpenDevice(Call call) {
    std::lock_guard<std::mutex> lock(deviceMutex);
    FtrHandle device = deviceHandle.load(std::memory_order_relaxed);
    if (!device || !scanner) return false;
    call(*scanner, device);
    return true;
}

template <typename Call>
bool CaptureCore::callHost(Call call) {
    call();
    return !releasedByCallback.load();
}

#endif
