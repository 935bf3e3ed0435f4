#include "ZoCaptureFutronic.h"

#include <cstring>
#include <new>

#include "MonitorThread.h"
#include "exports/PluginList.h"

ZoCaptureFutronic::ZoCaptureFutronic()
    : captureInfo(new (std::nothrow) char[kCaptureInfoSize]()),
      serialNumber(new (std::nothrow) char[kSerialNumberSize]()),
      sensorId(new (std::nothrow) char[kSensorIdSize]()) {
    deviceInfo.structSize = sizeof(ScanDeviceInfo);
}

ZoCaptureFutronic* ZoCaptureFutronic::create() {
    ZoCaptureFutronic* capture = new (std::nothrow) ZoCaptureFutronic();
    if (capture && (!capture->captureInfo || !capture->serialNumber || !capture->sensorId)) {
        delete capture;
        return nullptr;
    }
    return capture;
}

ZoCaptureFutronic::~ZoCaptureFutronic() {
    forgetCaptureObject(this);
    if (monitorThread && monitorThread->isCurrentThread()) {
        destroyFromMonitorThread();
        return;
    }
    if (initialized) finalize();
    freeBuffers();
}

void ZoCaptureFutronic::freeBuffers() {
    delete[] sensorId;
    sensorId = nullptr;
    delete[] serialNumber;
    serialNumber = nullptr;
    delete[] captureInfo;
    captureInfo = nullptr;
}

// finalize would join the calling thread. The loop's exit runs here
// instead, and the loop returns without touching the object once the
// callback that destroyed it returns.
void ZoCaptureFutronic::destroyFromMonitorThread() {
    initialized = false;
    exitLoop();
    monitorThread->releaseOwner();
    monitorThread = nullptr;
    releaseScanner();
    freeBuffers();
}

#if ZOCAP_MSVC_TABLE_ON_ITANIUM
ZoCaptureBase* ZoCaptureFutronic::scalarDeletingDestructor(unsigned int flags) {
    ZoCaptureBase* self = this;
    if (flags & 1u)
        delete this;
    else
        this->~ZoCaptureFutronic();
    return self;
}
#endif

bool ZoCaptureFutronic::sensorIdMatches(const char* candidate) {
    std::lock_guard<std::mutex> lock(stateMutex);
    return sensorIdMatchesLocked(candidate);
}

bool ZoCaptureFutronic::sensorIdMatchesLocked(const char* candidate) const {
    return candidate && sensorId && std::strcmp(candidate, sensorId) == 0;
}

bool ZoCaptureFutronic::notifyStatus(int32_t event) {
    CapStatusCallback callback = statusCallback.load();
    if (callback) callback(sensorId, event);
    return !MonitorThread::ownerReleasedOnThisThread();
}

bool ZoCaptureFutronic::notifyCaptureStatus(int32_t event) {
    CapStatusCallback callback = captureStatusCallback.load();
    if (callback) callback(sensorId, event);
    return !MonitorThread::ownerReleasedOnThisThread();
}

bool ZoCaptureFutronic::deliverImage() {
    CapImageCallback callback = imageCallback.load();
    if (callback) callback(sensorId, imageSize.width, imageSize.height, frameBuffer, 500, 500);
    return !MonitorThread::ownerReleasedOnThisThread();
}

int32_t ZoCaptureFutronic::getReservedValue(int32_t, int32_t* out) {
    if (!out) return CAP_ERR_INVALID_ARGUMENT;
    *out = reservedValue;
    return CAP_OK;
}

int32_t ZoCaptureFutronic::reserved7(int32_t) { return CAP_ERR_NOT_SUPPORTED; }
int32_t ZoCaptureFutronic::reserved20(int32_t, int32_t) { return CAP_ERR_NOT_SUPPORTED; }
int32_t ZoCaptureFutronic::reserved21(int32_t, int32_t) { return CAP_ERR_NOT_SUPPORTED; }
int32_t ZoCaptureFutronic::reserved22(int32_t, int32_t) { return CAP_ERR_NOT_SUPPORTED; }
int32_t ZoCaptureFutronic::reserved23(int32_t, int32_t) { return CAP_ERR_NOT_SUPPORTED; }
int32_t ZoCaptureFutronic::reserved24(int32_t, int32_t) { return CAP_ERR_NOT_SUPPORTED; }
int32_t ZoCaptureFutronic::reserved25(int32_t, int32_t) { return CAP_ERR_NOT_SUPPORTED; }
int32_t ZoCaptureFutronic::reserved26(int32_t, int32_t) { return CAP_ERR_NOT_SUPPORTED; }
int32_t ZoCaptureFutronic::reserved28(int32_t, int32_t) { return CAP_ERR_NOT_SUPPORTED; }
int32_t ZoCaptureFutronic::reserved29(int32_t, int32_t) { return CAP_ERR_NOT_SUPPORTED; }
int32_t ZoCaptureFutronic::reserved30(int32_t, int32_t) { return CAP_ERR_NOT_SUPPORTED; }
int32_t ZoCaptureFutronic::reserved31(int32_t, int32_t) { return CAP_ERR_NOT_SUPPORTED; }
int32_t ZoCaptureFutronic::reserved32(int32_t, int32_t, int32_t) { return CAP_ERR_NOT_SUPPORTED; }
int32_t ZoCaptureFutronic::reserved33(int32_t, int32_t, int32_t) { return CAP_ERR_NOT_SUPPORTED; }
