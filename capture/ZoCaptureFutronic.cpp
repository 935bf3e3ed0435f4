#include "ZoCaptureFutronic.h"

#include <new>

ZoCaptureFutronic* ZoCaptureFutronic::create(DestroyedListener onDestroyed) {
    CaptureCore* core = CaptureCore::create();
    if (!core) return nullptr;
    ZoCaptureFutronic* capture = new (std::nothrow) ZoCaptureFutronic(core, onDestroyed);
    if (!capture) core->release();
    return capture;
}

// Operations that run while the host destroys the object from a callback
// reach the core through a copy of the pointer, never through the object.
ZoCaptureFutronic::~ZoCaptureFutronic() {
    if (onDestroyed) onDestroyed(this);
    CaptureCore* session = core;
    session->destroyByHost();
    session->release();
}

#if ZOCAP_MSVC_TABLE_ON_ITANIUM
ZoCaptureBase* ZoCaptureFutronic::scalarDeletingDestructor(unsigned int flags) {
    ZoCaptureBase* self = this;
    if (flags & 1u) delete this;
    else this->~ZoCaptureFutronic();
    // The slot answers the object's address, as MSVC's does; nothing reads
    // through it.
    return self;  // NOLINT(clang-analyzer-cplusplus.NewDelete)
}
#endif

int32_t ZoCaptureFutronic::startCapture(const char* sensorId, CapStatusCallback captureStatusCallback,
                                        CapImageCallback imageCallback, int32_t context) {
    return core->startCapture(sensorId, captureStatusCallback, imageCallback, context);
}

int32_t ZoCaptureFutronic::stopCapture(const char* sensorId) { return core->stopCapture(sensorId); }
int32_t ZoCaptureFutronic::initialize(CapStatusCallback statusCallback) { return core->initialize(statusCallback); }
int32_t ZoCaptureFutronic::finalize() { return core->finalize(); }
const char* ZoCaptureFutronic::getIdPrefix() { return core->getIdPrefix(); }

int32_t ZoCaptureFutronic::getSerialNumber(const char* sensorId, char** out) {
    return core->getSerialNumber(sensorId, out);
}

int32_t ZoCaptureFutronic::getCaptureInfo(const char* sensorId, char** out) {
    return core->getCaptureInfo(sensorId, out);
}

int32_t ZoCaptureFutronic::getVersionInfo(const char* sensorId, char** out) {
    return core->getVersionInfo(sensorId, out);
}

int32_t ZoCaptureFutronic::setParameters(const char* sensorId, const char* parameters) {
    return core->setParameters(sensorId, parameters);
}

int32_t ZoCaptureFutronic::getReservedValue(int32_t, int32_t* out) { return core->getReservedValue(out); }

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
