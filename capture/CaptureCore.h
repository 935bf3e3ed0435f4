// The state and behaviour behind the capture object: the host operations,
// the lifecycle and the device monitor loop that its monitor thread runs.
//
// The core outlives the object the host sees: the object, the running
// monitor thread and a finalize under way each hold it, and the last to let
// go frees it, so a host that destroys the object from a callback while
// another thread finalizes never frees state that the loop still uses.
//
// What the lock annotations below cannot say:
// - the byte flags, deviceHandle and the callbacks are atomics; `capturing`
//   is released by startCapture after it stored the callbacks and acquired
//   by the loop at the start of each pass;
// - scannerMutex covers, besides each call into the scanner library, the
//   calls that must stay together (a frame read and the error reads that
//   interpret it; a finger check and its system error; the open sequence up
//   to the identification); host operations call the library only while
//   deviceOpen (announced) holds, tested under that lock;
// - the loop runs a capture callback only when no host thread has stopped a
//   capture since the pass began, and a stopCapture on a host thread waits
//   on captureCallbackEnded for the one under way;
// - lifecycleMutex serialises initialize, finalize and destruction on host
//   threads; the monitor thread never takes it;
// - the loop's buffers and the fields after them are the monitor thread's.
// No lock but lifecycleMutex is held across a host callback or a pause, which
// the functions that call the host or pause declare.
#ifndef CAPTURE_CAPTURECORE_H
#define CAPTURE_CAPTURECORE_H

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>

#include "LoopPacer.h"
#include "Runnable.h"
#include "platform/annotated_mutex.h"
#include "ZoCapture.h"
#include "info/InformationStrings.h"
#include "info/ParameterString.h"
#include "info/SensorIdentity.h"
#include "scanner/FutronicInter.h"
#include "scanner/ScanApi.h"

class HostEdgeLog;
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
                         int32_t context) ZOCAP_EXCLUDES(captureMutex);
    int32_t stopCapture(const char* candidate) ZOCAP_EXCLUDES(captureMutex);
    int32_t initialize(CapStatusCallback statusCallback) ZOCAP_EXCLUDES(lifecycleMutex);
    int32_t finalize() ZOCAP_EXCLUDES(lifecycleMutex);
    const char* getIdPrefix() const { return identity.idPrefix(); }
    int32_t getSerialNumber(const char* candidate, char** out);
    int32_t getCaptureInfo(const char* candidate, char** out);
    int32_t getVersionInfo(const char* candidate, char** out);
    int32_t setParameters(const char* candidate, const char* parameters);
    int32_t getReservedValue(int32_t* out) const;

    // Writes the open device's model code (at most 6 bytes) into out.
    int32_t getModelCode(const char* candidate, char* out);
    // Records scanner property 3 under the given name for getCaptureInfo.
    void readCaptureProperty(const char* name) ZOCAP_EXCLUDES(scannerMutex);
    int32_t setLfd(int32_t value);
    int32_t setLfdLevel(int32_t level);
    int32_t setLfdParam(int32_t value);

    // The host let go of the object: finalizes it, or, on the monitor thread,
    // ends the session without joining itself. The caller then releases.
    void destroyByHost() ZOCAP_EXCLUDES(lifecycleMutex);

    LoopState loopState() const;
    bool isInitialized() const { return initialized.load(); }
    // Where host calls and callbacks are logged: null (the rule) for nowhere.
    HostEdgeLog* hostEdgeLog() const { return hostEdge; }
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
    // A device is open, identified and announced with event 21.
    bool announced() const { return deviceOpen.load(); }

    // Lifecycle.
    int32_t initializeLocked(CapStatusCallback callback) ZOCAP_REQUIRES(lifecycleMutex);
    int32_t finalizeLocked() ZOCAP_REQUIRES(lifecycleMutex);
    int32_t stopCaptureAndWait(const char* candidate, bool fromHostThread) ZOCAP_EXCLUDES(captureMutex);
    void stopLoop();
    void destroyOnMonitorThread();
    void releaseMonitorThread();
    bool loadScanner() ZOCAP_EXCLUDES(scannerMutex);
    void releaseScanner() ZOCAP_EXCLUDES(scannerMutex);

    // The loop's state transitions: the loop writes the state's flags here
    // and nowhere else. Host threads write two of them too: startCapture and
    // stopCapture set or clear capturing and clear fingerReported.
    void enterNoDevice() ZOCAP_EXCLUDES(captureMutex);
    void enterAnnounced() ZOCAP_REQUIRES(scannerMutex) ZOCAP_EXCLUDES(captureMutex);
    // The device is no longer announced: host operations stop using it.
    void withdrawDevice() ZOCAP_REQUIRES(scannerMutex);
    void endCapture() ZOCAP_EXCLUDES(captureMutex);
    void setFingerReported(bool reported);
    // Sets fingerReported unless the capture of this pass has been stopped.
    void reportFingerForThisPass() ZOCAP_EXCLUDES(captureMutex);

    // The device monitor loop, run once by the monitor thread.
    int32_t run() override;
    // The loop's passes and exits.
    enum class OpenOutcome { NoDevice, Failed, Halted, Identified };
    PassEnd openSequence();
    OpenOutcome openAndIdentify() ZOCAP_EXCLUDES(scannerMutex);
    void failOpen(bool releaseFrame) ZOCAP_REQUIRES(scannerMutex);
    bool acceptImageSize() const;
    bool allocateFrameBuffer();
    void releaseFrameBuffer();
    void applyDefaultDetectionSettings() ZOCAP_REQUIRES(scannerMutex);
    PassEnd idlePass();
    PassEnd capturePass() ZOCAP_EXCLUDES(captureMutex);
    bool deliverFirstFrame() ZOCAP_EXCLUDES(scannerMutex, captureMutex);
    bool deliverFakeFingerImage() ZOCAP_EXCLUDES(scannerMutex, captureMutex);
    void applyCaptureLedRule();
    PassEnd loseDevice() ZOCAP_EXCLUDES(scannerMutex, captureMutex);
    void closeDeviceLocked() ZOCAP_REQUIRES(scannerMutex);
    void exitLoop() ZOCAP_EXCLUDES(scannerMutex);
    PassEnd pause(uint32_t milliseconds) ZOCAP_EXCLUDES(scannerMutex, captureMutex);

    // Calls the host (when the callback is present); false when the callback
    // destroyed the object.
    template <typename Call>
    bool callHost(Call call) ZOCAP_EXCLUDES(scannerMutex, captureMutex);
    // The same for the callbacks given to startCapture, which are skipped
    // once that capture has been stopped; stopCapture waits for one under way.
    template <typename Call>
    bool callCaptureHost(Call call) ZOCAP_EXCLUDES(scannerMutex, captureMutex);
    bool captureOfThisPassCurrent() const ZOCAP_REQUIRES(captureMutex);
    bool notifyStatus(int32_t event) ZOCAP_EXCLUDES(scannerMutex, captureMutex);
    bool notifyCaptureStatus(int32_t event) ZOCAP_EXCLUDES(scannerMutex, captureMutex);
    bool deliverImage() ZOCAP_EXCLUDES(scannerMutex, captureMutex);
    void callStatus(CapStatusCallback callback, int32_t event);

    // Scanner calls of host operations: run with the announced device's
    // handle under scannerMutex; false (nothing called) when none is.
    template <typename Call>
    bool withOpenDevice(Call call) ZOCAP_EXCLUDES(scannerMutex);
    // The loop's own scanner calls, each or each sequence under scannerMutex.
    template <typename Call>
    auto withScanner(Call call) ZOCAP_EXCLUDES(scannerMutex);
    void setLeds(uint8_t green, uint8_t red) ZOCAP_EXCLUDES(scannerMutex);
    void setLoopLeds(uint8_t green, uint8_t red) ZOCAP_EXCLUDES(scannerMutex);
    void applySetting(const ParameterSetting& setting);
    static void sendLfd(FutronicInter& library, FtrHandle device, int32_t value);
    static void sendLfdLevel(FutronicInter& library, FtrHandle device, int32_t level);
    static void sendLfdParam(FutronicInter& library, FtrHandle device, int32_t value);

    // How the current session is ending: a finalize on a host thread and a
    // destruction from a callback race for it, and the loser leaves the
    // session to the winner.
    enum class SessionEnd { None, Finalizing, DestroyedOnMonitor };

    std::atomic<int> holders{1};
    Mutex lifecycleMutex;
    std::atomic<SessionEnd> sessionEnd{SessionEnd::None};
    // The object was destroyed from a callback and no finalize was under way.
    std::atomic<bool> releasedByCallback{false};
    Mutex captureMutex ZOCAP_ACQUIRED_AFTER(scannerMutex);
    std::condition_variable captureCallbackEnded;
    bool captureCallbackRunning ZOCAP_GUARDED_BY(captureMutex) = false;
    // How many captures a host thread has stopped (or the loop ended).
    uint64_t captureGeneration ZOCAP_GUARDED_BY(captureMutex) = 0;

    FutronicInter* scanner ZOCAP_PT_GUARDED_BY(scannerMutex) = nullptr;
    MonitorThread* monitorThread = nullptr;
    // Made with the core when ZOCAP_TRACE_LOG is set, freed with it.
    HostEdgeLog* hostEdge = nullptr;
    StopSignalPacer ownPacer;
    LoopPacer* pacer = &ownPacer;
    std::atomic<CapStatusCallback> statusCallback{nullptr};
    std::atomic<CapStatusCallback> captureStatusCallback{nullptr};
    std::atomic<CapImageCallback> imageCallback{nullptr};
    // The last context word given to startCapture, kept as the interface
    // defines it: no callback receives it and nothing reads it.
    std::atomic<int32_t> captureContext{0};
    SensorIdentity identity{"Futr"};
    CaptureProperty captureProperty;
    std::atomic<bool> overrideDefaultLed{false};
    // What getReservedValue writes out; nothing changes it.
    const int32_t reservedValue = 0;
    std::atomic<bool> fingerReported{false};
    std::atomic<bool> initialized{false};
    // The id of the thread running the loop, while it runs it; else 0. The
    // one record of which thread that is.
    std::atomic<uint64_t> loopThread{0};
    std::atomic<bool> capturing{false};
    // A device is open, identified and announced with event 21.
    std::atomic<bool> deviceOpen{false};
    std::atomic<bool> parametersApplied{false};
    std::atomic<FtrHandle> deviceHandle{nullptr};
    Mutex scannerMutex;

    // Owned by one execution of run(), on the monitor thread.
    uint64_t captureOfThisPass = 0;
    bool passCapturing = false;
    ScanImageSize imageSize{};
    unsigned char* frameBuffer = nullptr;
    size_t frameBufferSize = 0;
    unsigned char fingerPresenceArea[kFingerPresenceAreaSize] = {};
};

template <typename Call>
bool CaptureCore::withOpenDevice(Call call) {
    MutexLock lock(scannerMutex);
    FtrHandle device = deviceHandle.load(std::memory_order_relaxed);
    if (!device || !scanner || !deviceOpen) return false;
    call(*scanner, device);
    return true;
}

template <typename Call>
auto CaptureCore::withScanner(Call call) {
    MutexLock lock(scannerMutex);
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
        MutexLock lock(captureMutex);
        if (!captureOfThisPassCurrent()) return true;
        captureCallbackRunning = true;
    }
    call();
    {
        MutexLock lock(captureMutex);
        captureCallbackRunning = false;
    }
    captureCallbackEnded.notify_all();
    return !releasedByCallback.load();
}

#endif
