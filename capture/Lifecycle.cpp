#include <cstring>
#include <new>

#include "MonitorThread.h"
#include "ZoCaptureFutronic.h"

int32_t ZoCaptureFutronic::initialize(CapStatusCallback callback) {
    if (initialized) return CAP_ERR_ALREADY_INITIALIZED;
    scanner = new (std::nothrow) FutronicInter();
    if (!scanner) return CAP_ERR_LIBRARY;
    scanner->setLibraryName(FutronicInter::kLibraryFileName);
    if (!scanner->loadLibrary()) {
        delete scanner;
        scanner = nullptr;
        return CAP_ERR_LIBRARY;
    }
    statusCallback = callback;
    initialized = true;
    monitorThread = new (std::nothrow) MonitorThread(this);
    if (!monitorThread || !monitorThread->startThread()) {
        releaseMonitorThread();
        releaseScanner();
        initialized = false;
        return CAP_ERR_THREAD;
    }
    return CAP_OK;
}

int32_t ZoCaptureFutronic::finalize() {
    if (!initialized) return CAP_ERR_NOT_READY;
    if (monitorThread && monitorThread->isCurrentThread()) return CAP_ERR_CALLER_IS_MONITOR;
    if (capturing) {
        char currentSensorId[kSensorIdSize];
        {
            std::lock_guard<std::mutex> lock(stateMutex);
            std::memcpy(currentSensorId, sensorId, kSensorIdSize);
        }
        static_cast<ZoCaptureBase*>(this)->stopCapture(currentSensorId);
    }
    initialized = false;
    if (monitorThread) monitorThread->joinThread();
    releaseMonitorThread();
    releaseScanner();
    return CAP_OK;
}

void ZoCaptureFutronic::releaseMonitorThread() {
    if (!monitorThread) return;
    monitorThread->markFinished();
    monitorThread->cancelAndJoin();
    delete monitorThread;
    monitorThread = nullptr;
}

void ZoCaptureFutronic::releaseScanner() {
    if (!scanner) return;
    scanner->releaseLibrary();
    delete scanner;
    scanner = nullptr;
}

int32_t ZoCaptureFutronic::startCapture(const char* candidate, CapStatusCallback statusOfCapture,
                                        CapImageCallback images, int32_t context) {
    std::lock_guard<std::mutex> lock(stateMutex);
    if (!sensorIdMatchesLocked(candidate)) return CAP_ERR_WRONG_SENSOR;
    if (!initialized) return CAP_ERR_NOT_READY;
    if (capturing) return CAP_ERR_ALREADY_CAPTURING;
    captureStatusCallback = statusOfCapture;
    imageCallback = images;
    captureContext = context;
    fingerReported = false;
    capturing.store(true, std::memory_order_release);
    return CAP_OK;
}

int32_t ZoCaptureFutronic::stopCapture(const char* candidate) {
    std::lock_guard<std::mutex> lock(stateMutex);
    if (!sensorIdMatchesLocked(candidate)) return CAP_ERR_WRONG_SENSOR;
    if (!initialized) return CAP_ERR_NOT_READY;
    if (!capturing) return CAP_ERR_NOT_CAPTURING;
    capturing = false;
    fingerReported = false;
    return CAP_OK;
}
