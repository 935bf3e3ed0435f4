#include <new>

#include "CaptureCore.h"
#include "MonitorThread.h"

int32_t CaptureCore::initialize(CapStatusCallback callback) {
    // From a callback the session that runs it has not ended, even while a
    // finalize on another thread waits for it.
    if (onMonitorThread()) return CAP_ERR_ALREADY_INITIALIZED;
    // The loop it starts may destroy the object from a callback before this
    // call has returned.
    retain();
    int32_t result;
    {
        MutexLock lifecycle(lifecycleMutex);
        result = initializeLocked(callback);
    }
    release();
    return result;
}

int32_t CaptureCore::initializeLocked(CapStatusCallback callback) {
    if (initialized) return CAP_ERR_ALREADY_INITIALIZED;
    if (!loadScanner()) return CAP_ERR_LIBRARY;
    statusCallback = callback;
    pacer->rearm();
    sessionEnd = SessionEnd::None;
    initialized = true;
    monitorThread = new (std::nothrow) MonitorThread(this);
    retain();
    if (!monitorThread || !monitorThread->startThread()) {
        release();
        releaseMonitorThread();
        releaseScanner();
        initialized = false;
        return CAP_ERR_THREAD;
    }
    return CAP_OK;
}

int32_t CaptureCore::finalize() {
    if (onMonitorThread()) return initialized ? CAP_ERR_CALLER_IS_MONITOR : CAP_ERR_NOT_READY;
    // The host may destroy the object from a callback while this waits.
    retain();
    int32_t result;
    {
        MutexLock lifecycle(lifecycleMutex);
        result = finalizeLocked();
    }
    release();
    return result;
}

int32_t CaptureCore::finalizeLocked() {
    if (!initialized) return CAP_ERR_NOT_READY;
    // Lost when the object was destroyed from a callback meanwhile: that
    // ended the session, and its thread record and binding are gone.
    SessionEnd expected = SessionEnd::None;
    if (!sessionEnd.compare_exchange_strong(expected, SessionEnd::Finalizing)) return CAP_ERR_NOT_READY;
    if (capturing) {
        char currentSensorId[kSensorIdSize];
        identity.copySensorId(currentSensorId);
        stopCapture(currentSensorId);
    }
    stopLoop();
    monitorThread->joinThread();
    releaseMonitorThread();
    releaseScanner();
    return CAP_OK;
}

void CaptureCore::stopLoop() {
    initialized = false;
    pacer->stop();
}

void CaptureCore::destroyByHost() {
    if (!onMonitorThread()) {
        MutexLock lifecycle(lifecycleMutex);
        if (initialized) finalizeLocked();
        return;
    }
    // Lost when a finalize is under way: it completes the session after its
    // join.
    SessionEnd expected = SessionEnd::None;
    if (sessionEnd.compare_exchange_strong(expected, SessionEnd::DestroyedOnMonitor)) destroyOnMonitorThread();
}

// finalize would join the calling thread. The loop's exit runs here
// instead, and the loop returns without touching the session once the
// callback that destroyed the object returns.
void CaptureCore::destroyOnMonitorThread() {
    stopLoop();
    exitLoop();
    monitorThread->releaseOwner();
    monitorThread = nullptr;
    releaseScanner();
    releasedByCallback = true;
}

void CaptureCore::releaseMonitorThread() {
    if (!monitorThread) return;
    delete monitorThread;
    monitorThread = nullptr;
}

// No monitor thread runs yet; the lock is taken for the analysis's sake.
bool CaptureCore::loadScanner() {
    MutexLock lock(scannerMutex);
    scanner = new (std::nothrow) FutronicInter();
    if (!scanner) return false;
    scanner->setLibraryName(FutronicInter::kLibraryFileName);
    if (scanner->loadLibrary()) return true;
    delete scanner;
    scanner = nullptr;
    return false;
}

void CaptureCore::releaseScanner() {
    MutexLock lock(scannerMutex);
    if (!scanner) return;
    scanner->releaseLibrary();
    delete scanner;
    scanner = nullptr;
}

int32_t CaptureCore::startCapture(const char* candidate, CapStatusCallback statusOfCapture, CapImageCallback images,
                                  int32_t context) {
    MutexLock lock(captureMutex);
    if (!identity.matches(candidate)) return CAP_ERR_WRONG_SENSOR;
    if (!initialized) return CAP_ERR_NOT_READY;
    if (capturing) return CAP_ERR_ALREADY_CAPTURING;
    captureContext = context;
    captureStatusCallback = statusOfCapture;
    imageCallback = images;
    fingerReported = false;
    capturing.store(true, std::memory_order_release);
    return CAP_OK;
}

int32_t CaptureCore::stopCapture(const char* candidate) {
    if (onMonitorThread()) return stopCaptureAndWait(candidate, false);
    // A callback may destroy the object while this waits for it to return.
    retain();
    int32_t result = stopCaptureAndWait(candidate, true);
    release();
    return result;
}

// From a host thread the capture is over only once its callback under way,
// if any, has returned, and the pass under way makes no further one. On the
// monitor thread that callback is the caller, and the pass goes on as it
// always has: the stop takes effect at the next pass.
int32_t CaptureCore::stopCaptureAndWait(const char* candidate, bool fromHostThread) {
    UniqueMutexLock lock(captureMutex);
    if (!identity.matches(candidate)) return CAP_ERR_WRONG_SENSOR;
    if (!initialized) return CAP_ERR_NOT_READY;
    if (!capturing) return CAP_ERR_NOT_CAPTURING;
    capturing = false;
    fingerReported = false;
    if (!fromHostThread) return CAP_OK;
    ++captureGeneration;
    while (captureCallbackRunning) captureCallbackEnded.wait(lock.forWait());
    return CAP_OK;
}
