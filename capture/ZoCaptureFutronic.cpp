#include "ZoCaptureFutronic.h"

#include <new>

namespace {

// As many bytes of a host's string as a line shows: the sensor ids the
// plug-in gives are 12 characters long, the version string at most 78.
const size_t kShownSensorId = 48;
const size_t kShownParameters = 256;
const size_t kShownAnswer = 100;

}  // namespace

ZoCaptureFutronic* ZoCaptureFutronic::create(DestroyedListener onDestroyed) {
    CaptureCore* core = CaptureCore::create();
    if (!core) return nullptr;
    ZoCaptureFutronic* capture = new (std::nothrow) ZoCaptureFutronic(core, onDestroyed, core->hostEdgeLog());
    if (!capture) core->release();
    return capture;
}

// Operations that run while the host destroys the object from a callback
// reach the core through a copy of the pointer, never through the object.
ZoCaptureFutronic::~ZoCaptureFutronic() {
    if (!edge) {
        destroy();
        return;
    }
    // The log goes with the core, which the line must outlast.
    CaptureCore* session = core;
    session->retain();
    {
        HostEdgeEntry entry(*edge, "host", "destroy");
        destroy();
        entry.returned();
    }
    session->release();
}

void ZoCaptureFutronic::destroy() {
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
    if (!edge) return core->startCapture(sensorId, captureStatusCallback, imageCallback, context);
    HostEdgeEntry entry(*edge, "host", "startCapture");
    entry.text("sensorId", sensorId, kShownSensorId);
    entry.address("captureStatusCallback", reinterpret_cast<const void*>(captureStatusCallback));
    entry.address("imageCallback", reinterpret_cast<const void*>(imageCallback));
    entry.number("context", context);
    return entry.answered(core->startCapture(sensorId, captureStatusCallback, imageCallback, context));
}

int32_t ZoCaptureFutronic::stopCapture(const char* sensorId) {
    if (!edge) return core->stopCapture(sensorId);
    HostEdgeEntry entry(*edge, "host", "stopCapture");
    entry.text("sensorId", sensorId, kShownSensorId);
    return entry.answered(core->stopCapture(sensorId));
}

int32_t ZoCaptureFutronic::initialize(CapStatusCallback statusCallback) {
    if (!edge) return core->initialize(statusCallback);
    HostEdgeEntry entry(*edge, "host", "initialize");
    entry.address("statusCallback", reinterpret_cast<const void*>(statusCallback));
    return entry.answered(core->initialize(statusCallback));
}

int32_t ZoCaptureFutronic::finalize() {
    if (!edge) return core->finalize();
    HostEdgeEntry entry(*edge, "host", "finalize");
    return entry.answered(core->finalize());
}

const char* ZoCaptureFutronic::getIdPrefix() {
    if (!edge) return core->getIdPrefix();
    HostEdgeEntry entry(*edge, "host", "getIdPrefix");
    return entry.answeredText(core->getIdPrefix(), kShownSensorId);
}

int32_t ZoCaptureFutronic::getSerialNumber(const char* sensorId, char** out) {
    if (!edge) return core->getSerialNumber(sensorId, out);
    HostEdgeEntry entry(*edge, "host", "getSerialNumber");
    entry.text("sensorId", sensorId, kShownSensorId);
    entry.address("out", out);
    const int32_t result = core->getSerialNumber(sensorId, out);
    return entry.answered(result, result == CAP_OK ? *out : nullptr, kSerialNumberBufferSize);
}

int32_t ZoCaptureFutronic::getCaptureInfo(const char* sensorId, char** out) {
    return recordedWithText("getCaptureInfo", sensorId, out, kShownAnswer, &CaptureCore::getCaptureInfo);
}

int32_t ZoCaptureFutronic::getVersionInfo(const char* sensorId, char** out) {
    return recordedWithText("getVersionInfo", sensorId, out, kShownAnswer, &CaptureCore::getVersionInfo);
}

// The answer is the text copied into the host's buffer.
int32_t ZoCaptureFutronic::recordedWithText(const char* operation, const char* sensorId, char** out, size_t answerLimit,
                                            int32_t (CaptureCore::*call)(const char*, char**)) {
    if (!edge) return (core->*call)(sensorId, out);
    HostEdgeEntry entry(*edge, "host", operation);
    entry.text("sensorId", sensorId, kShownSensorId);
    entry.address("out", out);
    const int32_t result = (core->*call)(sensorId, out);
    return entry.answered(result, result == CAP_OK ? *out : nullptr, answerLimit);
}

int32_t ZoCaptureFutronic::setParameters(const char* sensorId, const char* parameters) {
    if (!edge) return core->setParameters(sensorId, parameters);
    HostEdgeEntry entry(*edge, "host", "setParameters");
    entry.text("sensorId", sensorId, kShownSensorId);
    entry.text("parameters", parameters, kShownParameters);
    return entry.answered(core->setParameters(sensorId, parameters));
}

int32_t ZoCaptureFutronic::getReservedValue(int32_t word, int32_t* out) {
    if (!edge) return core->getReservedValue(out);
    HostEdgeEntry entry(*edge, "host", "getReservedValue");
    entry.number("word", word);
    entry.address("out", out);
    return entry.answered(core->getReservedValue(out));
}

int32_t ZoCaptureFutronic::recordedReserved(const char* operation, int32_t a, int32_t b) {
    if (!edge) return CAP_ERR_NOT_SUPPORTED;
    HostEdgeEntry entry(*edge, "host", operation);
    entry.number("a", a);
    entry.number("b", b);
    return entry.answered(CAP_ERR_NOT_SUPPORTED);
}

int32_t ZoCaptureFutronic::recordedReserved(const char* operation, int32_t a, int32_t b, int32_t c) {
    if (!edge) return CAP_ERR_NOT_SUPPORTED;
    HostEdgeEntry entry(*edge, "host", operation);
    entry.number("a", a);
    entry.number("b", b);
    entry.number("c", c);
    return entry.answered(CAP_ERR_NOT_SUPPORTED);
}

int32_t ZoCaptureFutronic::reserved7(int32_t a) {
    if (!edge) return CAP_ERR_NOT_SUPPORTED;
    HostEdgeEntry entry(*edge, "host", "reserved7");
    entry.number("a", a);
    return entry.answered(CAP_ERR_NOT_SUPPORTED);
}

int32_t ZoCaptureFutronic::reserved20(int32_t a, int32_t b) { return recordedReserved("reserved20", a, b); }
int32_t ZoCaptureFutronic::reserved21(int32_t a, int32_t b) { return recordedReserved("reserved21", a, b); }
int32_t ZoCaptureFutronic::reserved22(int32_t a, int32_t b) { return recordedReserved("reserved22", a, b); }
int32_t ZoCaptureFutronic::reserved23(int32_t a, int32_t b) { return recordedReserved("reserved23", a, b); }
int32_t ZoCaptureFutronic::reserved24(int32_t a, int32_t b) { return recordedReserved("reserved24", a, b); }
int32_t ZoCaptureFutronic::reserved25(int32_t a, int32_t b) { return recordedReserved("reserved25", a, b); }
int32_t ZoCaptureFutronic::reserved26(int32_t a, int32_t b) { return recordedReserved("reserved26", a, b); }
int32_t ZoCaptureFutronic::reserved28(int32_t a, int32_t b) { return recordedReserved("reserved28", a, b); }
int32_t ZoCaptureFutronic::reserved29(int32_t a, int32_t b) { return recordedReserved("reserved29", a, b); }
int32_t ZoCaptureFutronic::reserved30(int32_t a, int32_t b) { return recordedReserved("reserved30", a, b); }
int32_t ZoCaptureFutronic::reserved31(int32_t a, int32_t b) { return recordedReserved("reserved31", a, b); }
int32_t ZoCaptureFutronic::reserved32(int32_t a, int32_t b, int32_t c) {
    return recordedReserved("reserved32", a, b, c);
}
int32_t ZoCaptureFutronic::reserved33(int32_t a, int32_t b, int32_t c) {
    return recordedReserved("reserved33", a, b, c);
}
