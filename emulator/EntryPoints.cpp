// The scanner library's entry points, exported undecorated unless built
// otherwise (see CMakeLists.txt). A variant build defines
// EMU_WITHOUT_<entry point> and that one export is left out.
#include "CallGate.h"
#include "DeviceModel.h"
#include "emulator/print/PrintDegradation.h"
#include "platform/platform.h"

namespace {

// A step may make the library lack an entry point: the call then answers 0
// and leaves the thread's and the library's error codes as they were, which
// is all a caller that finds no entry point has either.

// The library's last error, per calling thread.
thread_local uint32_t lastError = 0;

template <typename T>
T finish(const emu::Reply<T>& reply) {
    lastError = reply.libraryError;
    // A failure may leave a system error with no library error, and the other way round.
    if (reply.libraryError != 0 || reply.systemError != 0) platformSetLastError(reply.systemError);
    return reply.value;
}

emu::DeviceModel& model() { return emu::DeviceModel::instance(); }

}  // namespace

namespace entry {

FtrHandle ftrScanOpenDevice() {
    if (model().lacks(emu::k_ftrScanOpenDevice)) return {};
    emu::CallUnderWay call(emu::k_ftrScanOpenDevice);
    return finish(model().openDevice());
}

int32_t ftrScanCloseDevice(FtrHandle device) {
    if (model().lacks(emu::k_ftrScanCloseDevice)) return {};
    emu::CallUnderWay call(emu::k_ftrScanCloseDevice);
    return finish(model().closeDevice(device));
}

int32_t ftrScanGetImageSize(FtrHandle device, ScanImageSize* size) {
    if (model().lacks(emu::k_ftrScanGetImageSize)) return {};
    emu::CallUnderWay call(emu::k_ftrScanGetImageSize);
    return finish(model().getImageSize(device, size));
}

int32_t ftrScanIsFingerPresent(FtrHandle device, void*) {
    if (model().lacks(emu::k_ftrScanIsFingerPresent)) return {};
    emu::CallUnderWay call(emu::k_ftrScanIsFingerPresent);
    return finish(model().isFingerPresent(device));
}

int32_t ftrScanGetSerialNumber(FtrHandle device, char* buffer50) {
    if (model().lacks(emu::k_ftrScanGetSerialNumber)) return {};
    emu::CallUnderWay call(emu::k_ftrScanGetSerialNumber);
    return finish(model().getSerialNumber(device, buffer50));
}

int32_t ftrScanSetOptions(FtrHandle device, uint32_t mask, uint32_t flags) {
    if (model().lacks(emu::k_ftrScanSetOptions)) return {};
    emu::CallUnderWay call(emu::k_ftrScanSetOptions);
    return finish(model().setOptions(device, mask, flags));
}

// Draws outside the model's lock, into the caller's buffer only.
int32_t ftrScanGetFrame(FtrHandle device, unsigned char* buffer, void*) {
    if (model().lacks(emu::k_ftrScanGetFrame)) return {};
    emu::CallUnderWay call(emu::k_ftrScanGetFrame);
    emu::FrameJob job{};
    emu::Reply<int32_t> reply = model().getFrame(device, buffer, job);
    if (reply.libraryError == 0 && reply.systemError == 0) {
        if (job.recorded) emu::copyRecordedFrame(buffer, job.width, job.height, job.limit, *job.recorded);
        else emu::renderTouch(buffer, job.width, job.height, job.limit, job.seed, job.touch);
    }
    return finish(reply);
}

int32_t ftrScanSetDiodesStatus(FtrHandle device, uint8_t green, uint8_t red) {
    if (model().lacks(emu::k_ftrScanSetDiodesStatus)) return {};
    emu::CallUnderWay call(emu::k_ftrScanSetDiodesStatus);
    return finish(model().setDiodesStatus(device, green, red));
}

int32_t ftrScanGetVersion(FtrHandle device, ScanVersionInfo* version) {
    if (model().lacks(emu::k_ftrScanGetVersion)) return {};
    emu::CallUnderWay call(emu::k_ftrScanGetVersion);
    return finish(model().getVersion(device, version));
}

int32_t ftrScanGetProperty(FtrHandle device, uint32_t property, uint32_t* value) {
    if (model().lacks(emu::k_ftrScanGetProperty)) return {};
    emu::CallUnderWay call(emu::k_ftrScanGetProperty);
    return finish(model().getProperty(device, property, value));
}

int32_t ftrScanSetProperty(FtrHandle device, uint32_t property, const void* value) {
    if (model().lacks(emu::k_ftrScanSetProperty)) return {};
    emu::CallUnderWay call(emu::k_ftrScanSetProperty);
    return finish(model().setProperty(device, property, value));
}

int32_t ftrScanGetDeviceInfo(FtrHandle device, ScanDeviceInfo* info) {
    if (model().lacks(emu::k_ftrScanGetDeviceInfo)) return {};
    emu::CallUnderWay call(emu::k_ftrScanGetDeviceInfo);
    return finish(model().getDeviceInfo(device, info));
}

uint32_t ftrScanGetLastError() {
    if (model().lacks(emu::k_ftrScanGetLastError)) return {};
    emu::CallUnderWay call(emu::k_ftrScanGetLastError);
    return model().getLastErrorFails() ? 0 : lastError;
}

}  // namespace entry

// EMU_IS_OMITTED(name) is 1 when EMU_WITHOUT_name is defined as 1, else 0.
#define EMU_CAT(a, b) EMU_CAT_(a, b)
#define EMU_CAT_(a, b) a##b
#define EMU_EXPAND(x) x
#define EMU_SECOND(a, b, ...) b
#define EMU_PROBE(...) EMU_EXPAND(EMU_SECOND(__VA_ARGS__, 0, ~))
#define EMU_OMITTED_1 ~, 1
#define EMU_IS_OMITTED(name) EMU_PROBE(EMU_CAT(EMU_OMITTED_, EMU_CAT(EMU_WITHOUT_, name)))
#define EMU_UNLESS_0(...) __VA_ARGS__
#define EMU_UNLESS_1(...)

// A build whose .def file names the entry points exports them under those
// names only.
#if EMU_ENTRIES_BY_DEF_FILE
#define EMU_ENTRY_EXPORT
#else
#define EMU_ENTRY_EXPORT EMU_EXPORT
#endif

#define EMU_DEFINE_EXPORT(result, name, params, args) \
    EMU_CAT(EMU_UNLESS_, EMU_IS_OMITTED(name))        \
    (extern "C" EMU_ENTRY_EXPORT result FTR_API name params { return entry::name args; })

FTR_SCAN_ENTRY_POINTS(EMU_DEFINE_EXPORT)
