#include "ScannerModel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

ScannerModel* ScannerModel::current = nullptr;

namespace {
// A pass makes about ten scanner calls; far more without a pause is a loop
// that spins.
const int kCallsWithoutPause = 64;
// One flags byte steers a call: bit 0 is success, bit 1 the yield, bits 2 to 4 the error choice in
// endCall. Bit 5 asks for unfiltered record values, but in a failed getFrame it selects the
// fake-finger error instead.
const uint8_t kSucceeds = 0x01;
const uint8_t kYields = 0x02;
const uint8_t kRawRecord = 0x20;
const uint8_t kJunkOnFailure = 0x80;
// Kept per thread, so a host operation on one thread does not change how calls made on the other
// are classed.
thread_local bool inHostOperation = false;

// For these codes the id is complete without a serial number, and getSerialNumber fails the run if
// it is called.
bool takesFixedSuffix(uint8_t compatibility) {
    return compatibility == 4 || compatibility == 11 || compatibility == 13;
}

// Code 13 gives Futr80H, 4 and 11 give Futr80. Any other code keeps the generic id until a serial
// number is read.
std::string identityFor(uint8_t compatibility) {
    if (compatibility == 13) return "Futr80H";
    return takesFixedSuffix(compatibility) ? "Futr80" : "Futronic";
}

// Built from the same macro list as ScanEntry, so an entry's value is also its index here.
const char* const kEntryNames[] = {
#define FUZZ_ENTRY_NAME(result, name, params, args) #name,
    FTR_SCAN_ENTRY_POINTS(FUZZ_ENTRY_NAME)
#undef FUZZ_ENTRY_NAME
};

[[noreturn]] void failAt(const char* entryPoint, const char* what) {
    std::string message = std::string(entryPoint) + ": " + what;
    fuzzFail(message.c_str());
}
}  // namespace

// Must run before the table is used, since it makes this model current. The handle counter and the
// loop listener carry over to the next run.
void ScannerModel::reset() {
    current = this;
    open_ = nullptr;
    sizeRead_ = false;
    size_ = ScanImageSize{};
    frame_ = FrameWritten{};
    fakeVerdict_ = false;
    libraryError_ = 0;
    callsSincePause_ = 0;
    lastLoopCalls_[0] = lastLoopCalls_[1] = kNoEntry;
    expected_ = Expected{};
    versionCalls_ = 0;
    versionRead_ = false;
    version_ = ScanVersionInfo{};
}

// Leaves open_, the expected ids and the version counters alone. A frame needs a newly read size
// after this.
void ScannerModel::beginSession() {
    sizeRead_ = false;
    frame_ = FrameWritten{};
    fakeVerdict_ = false;
    callsSincePause_ = 0;
}

void ScannerModel::setInHostOperation(bool inside) { inHostOperation = inside; }

void ScannerModel::pauseReached() { callsSincePause_ = 0; }

// Copies the pending values whether or not the serial number was read, so an identification
// without one publishes the empty text set by getDeviceInfo.
void ScannerModel::identified() {
    expected_.sensorId = expected_.identity;
    expected_.serial = expected_.pendingSerial;
    expected_.compatibility = expected_.pendingCompatibility;
}

void ScannerModel::checkClosed() const {
    if (open_) fuzzFail("a device is still open after finalize returned");
}

// Only calls from the monitor thread outside a host operation count as the loop's. The 65th of
// them since the last pause fails the run.
uint8_t ScannerModel::beginCall(ScanEntry entry, bool mayYield) {
    const bool loopCall = lockStep_.onMonitorThread() && !inHostOperation;
    if (loopCall && ++callsSincePause_ > kCallsWithoutPause)
        fuzzFail("the loop calls the scanner on and on without a pause");
    // The listener runs before the history is updated and before any yield, so it still sees the
    // previous calls as the latest ones.
    if (loopCall && loopCallListener_) loopCallListener_();
    if (loopCall) {
        lastLoopCalls_[1] = lastLoopCalls_[0];
        lastLoopCalls_[0] = entry;
    }
    const uint8_t flags = input_.byte();
    fuzzTrace("%s %s flags %02x\n", loopCall ? "loop" : "host", kEntryNames[entry], flags);
    if (mayYield) yieldIfMarked(flags);
    return flags;
}

void ScannerModel::yieldIfMarked(uint8_t flags) {
    if (!(flags & kYields) || !lockStep_.onMonitorThread() || inHostOperation) return;
    // Raised before the turn is handed over, so the driver finds it set for as long as it holds
    // the turn, and lowered once the monitor runs again.
    loopCallYielded_ = true;
    lockStep_.yieldToDriver();
    loopCallYielded_ = false;
}

// Choices 1 to 6 pick an error code, while 0 and 7 leave the platform's last error as it was.
// Choice 5 reads the code from the input, so its table slot is only a filler. For example, flags
// 0x0D give choice 3, which sets 22, and the call still returns 1: an error code can accompany a
// success.
int32_t ScannerModel::endCall(uint8_t flags) {
    static const uint32_t codes[] = {0, 2, 22, 31, 0, 87};
    const unsigned choice = (flags >> 2) & 7u;
    if (choice >= 1 && choice <= 6) platformSetLastError(choice == 5 ? input_.u32() : codes[choice - 1]);
    return flags & kSucceeds;
}

void ScannerModel::checkOpen(FtrHandle device, const char* entryPoint) const {
    if (!device) failAt(entryPoint, "called with no handle");
    if (device != open_) failAt(entryPoint, "called with a handle that is closed or was never opened");
}

FtrHandle ScannerModel::openDevice() {
    const uint8_t flags = beginCall(k_ftrScanOpenDevice, false);
    if (open_) fuzzFail("ftrScanOpenDevice: a second device opened while one is open");
    endCall(flags);
    if (!(flags & kSucceeds)) return nullptr;
    // The counter never restarts within a model, so handles run 0x10010, 0x10020 and so on, and
    // one kept from an earlier open cannot match the current device.
    open_ = reinterpret_cast<FtrHandle>(static_cast<uintptr_t>(0x10000u + 0x10u * ++handlesOpened_));
    sizeRead_ = false;
    return open_;
}

int32_t ScannerModel::closeDevice(FtrHandle device) {
    const uint8_t flags = beginCall(k_ftrScanCloseDevice, false);
    checkOpen(device, "ftrScanCloseDevice");
    // The device counts as closed even when the flags make the call report failure, so using or
    // closing the handle again fails the run.
    open_ = nullptr;
    sizeRead_ = false;
    return endCall(flags);
}

// A raw record may hold any 32-bit values, negative ones included. Otherwise each side is 1 to 256
// and the image size strays from the product by -128 to 127: bytes 9, 19 and 0xFF give 10 by 20
// with a size of 199.
void ScannerModel::readSize(uint8_t flags) {
    if (flags & kRawRecord) {
        size_.width = input_.i32();
        size_.height = input_.i32();
        size_.imageSize = input_.i32();
        return;
    }
    size_.width = 1 + input_.byte();
    size_.height = 1 + input_.byte();
    size_.imageSize = size_.width * size_.height + static_cast<int8_t>(input_.byte());
}

int32_t ScannerModel::getImageSize(FtrHandle device, ScanImageSize* size) {
    const uint8_t flags = beginCall(k_ftrScanGetImageSize, true);
    checkOpen(device, "ftrScanGetImageSize");
    if (flags & kSucceeds) {
        readSize(flags);
        *size = size_;
        sizeRead_ = true;
    } else if (flags & kJunkOnFailure) {
        // Filled with junk so that a caller that uses the record despite the failure works on
        // wrong values. The size from an earlier successful read stays valid in the model.
        std::memset(size, 0xA5, sizeof *size);
    }
    return endCall(flags);
}

int32_t ScannerModel::isFingerPresent(FtrHandle device, void* area) {
    const uint8_t flags = beginCall(k_ftrScanIsFingerPresent, true);
    checkOpen(device, "ftrScanIsFingerPresent");
    // The whole area is written whatever the result, so the caller must supply all
    // kFingerPresenceAreaSize bytes.
    std::memset(area, flags, kFingerPresenceAreaSize);
    return endCall(flags);
}

int32_t ScannerModel::getSerialNumber(FtrHandle device, char* buffer) {
    const uint8_t flags = beginCall(k_ftrScanGetSerialNumber, true);
    checkOpen(device, "ftrScanGetSerialNumber");
    if (takesFixedSuffix(expected_.pendingCompatibility))
        fuzzFail("ftrScanGetSerialNumber: called for a model whose sensor id takes a fixed suffix");
    for (int i = 0; i < kSerialNumberBufferSize; ++i)
        if (buffer[i] != 0) fuzzFail("ftrScanGetSerialNumber: the buffer was not zeroed");
    char written[kSerialNumberBufferSize] = {};
    // The count may equal the buffer size, so the plug-in can receive a serial number with no
    // terminating zero. Only the model's copy is then cut at the last byte.
    const size_t count = input_.byte() % (kSerialNumberBufferSize + 1);
    input_.bytes(written, count);
    std::memcpy(buffer, written, count);
    written[kSerialNumberBufferSize - 1] = '\0';
    // The text is recorded even when the call reports failure, but the identity changes only on
    // success and takes at most eight characters of it.
    expected_.pendingSerial = written;
    if (flags & kSucceeds) expected_.identity = "Futr" + std::string(written).substr(0, 8);
    return endCall(flags);
}

int32_t ScannerModel::setOptions(FtrHandle device, uint32_t mask, uint32_t values) {
    // The detection settings are sent under the plug-in's device lock, which
    // the host calls of a turn would wait for.
    const uint8_t flags = beginCall(k_ftrScanSetOptions, mask == 0x40);
    checkOpen(device, "ftrScanSetOptions");
    // Mask 1 goes with 0 or 1, and mask 0x40 with 0x40 alone. Only the latter may yield.
    if (!((mask == 1 && values <= 1) || (mask == 0x40 && values == 0x40)))
        fuzzFail("ftrScanSetOptions: an option the plug-in never sends");
    return endCall(flags);
}

int32_t ScannerModel::getFrame(FtrHandle device, unsigned char* buffer, void* reserved) {
    const uint8_t flags = beginCall(k_ftrScanGetFrame, true);
    checkOpen(device, "ftrScanGetFrame");
    if (!sizeRead_) fuzzFail("ftrScanGetFrame: no image size was read for this handle");
    if (reserved) fuzzFail("ftrScanGetFrame: the reserved argument is not 0");
    if (size_.imageSize < 1) fuzzFail("ftrScanGetFrame: called for a record that holds no frame");
    const size_t size = static_cast<size_t>(size_.imageSize);
    // Cleared before the outcome is known, so a failed read leaves no earlier frame to compare
    // with.
    fakeVerdict_ = false;
    frame_ = FrameWritten{};
    if (flags & kSucceeds) {
        frame_.read = true;
        frame_.size = size;
        frame_.fill = input_.byte();
        std::memset(buffer, frame_.fill, size);
        // The first 16 bytes come singly from the input and the rest share one fill value, which
        // lets byteAt() rebuild any pixel without a copy of the frame.
        for (size_t i = 0; i < sizeof frame_.head && i < size; ++i) buffer[i] = frame_.head[i] = input_.byte();
    } else {
        // A successful read does not touch this code, so an old one can outlive it.
        libraryError_ = (flags & kRawRecord) ? kScanErrorFakeFinger : (flags & 0x40) ? input_.u32() : 0;
        if (flags & kJunkOnFailure) std::memset(buffer, 0x5A, size);
    }
    return endCall(flags);
}

int32_t ScannerModel::setDiodesStatus(FtrHandle device, uint8_t green, uint8_t red) {
    const uint8_t flags = beginCall(k_ftrScanSetDiodesStatus, true);
    checkOpen(device, "ftrScanSetDiodesStatus");
    if (lockStep_.onMonitorThread() && !inHostOperation) {
        // The loop's own LED steps: off, green or red, never both.
        if (!((green == 0 || green == 255) && (red == 0 || red == 255) && !(green && red)))
            fuzzFail("ftrScanSetDiodesStatus: LED levels the loop never sets");
        ledGreen_ = green;
        ledRed_ = red;
    }
    return endCall(flags);
}

// In the filtered form a byte of 0xFF stands for an absent part, and other bytes are used as they
// are. The raw form takes any 16-bit value.
void ScannerModel::readVersionNumber(ScanVersionNumber& number, bool raw) {
    uint16_t* parts[] = {&number.major, &number.minor, &number.third, &number.fourth};
    for (uint16_t* part : parts) {
        uint16_t value = raw ? input_.u16() : input_.byte();
        *part = value == 0xFF && !raw ? kScanVersionAbsent : value;
    }
}

int32_t ScannerModel::getVersion(FtrHandle device, ScanVersionInfo* version) {
    const uint8_t flags = beginCall(k_ftrScanGetVersion, true);
    checkOpen(device, "ftrScanGetVersion");
    ++versionCalls_;
    versionRead_ = flags & kSucceeds;
    if (versionRead_) {
        // The caller's structure size is kept, because the whole record is copied back over the
        // caller's.
        version_.structSize = version->structSize;
        readVersionNumber(version_.unused, flags & kRawRecord);
        readVersionNumber(version_.hardware, flags & kRawRecord);
        readVersionNumber(version_.firmware, flags & kRawRecord);
        *version = version_;
    } else if (flags & kJunkOnFailure) {
        std::memset(version, 0xA5, sizeof *version);
    }
    return endCall(flags);
}

int32_t ScannerModel::getProperty(FtrHandle device, uint32_t property, uint32_t* value) {
    const uint8_t flags = beginCall(k_ftrScanGetProperty, true);
    checkOpen(device, "ftrScanGetProperty");
    if (property != kScanCaptureProperty) fuzzFail("ftrScanGetProperty: a property the plug-in never reads");
    if (flags & kSucceeds) {
        *value = input_.u32();
        // The label depends on the last frame: a value of 7 gives SPOOF_SCORE=7 after a frame was
        // read and FAKE_FINGER_DETECTED=7 otherwise. A failed call keeps the previous text.
        expected_.captureInfo =
            std::string(frame_.read ? "SPOOF_SCORE=" : "FAKE_FINGER_DETECTED=") + std::to_string(*value);
    }
    return endCall(flags);
}

int32_t ScannerModel::setProperty(FtrHandle device, uint32_t property, const void* value) {
    const uint8_t flags = beginCall(k_ftrScanSetProperty, false);
    checkOpen(device, "ftrScanSetProperty");
    int32_t written = 0;
    // Four bytes are copied out, so the value needs no particular alignment.
    std::memcpy(&written, value, sizeof written);
    const bool known = (property == 2 && (written == 1 || written == 3 || written == 5 || written == 7)) ||
                       (property == 4 && written >= 1 && written <= 9);
    if (!known) fuzzFail("ftrScanSetProperty: a property or value the plug-in never sends");
    return endCall(flags);
}

int32_t ScannerModel::getDeviceInfo(FtrHandle device, ScanDeviceInfo* info) {
    const uint8_t flags = beginCall(k_ftrScanGetDeviceInfo, false);
    checkOpen(device, "ftrScanGetDeviceInfo");
    if (info->structSize != sizeof(ScanDeviceInfo)) fuzzFail("ftrScanGetDeviceInfo: the structure size is not 9");
    // The identification has begun: generic id, serial number cleared.
    expected_.sensorId = expected_.identity = "Futronic";
    expected_.serial = expected_.pendingSerial = "";
    // beginCall was told not to yield, so that the turn passes only here, after the reset to the
    // generic id. A driver that looks during this yield must expect that id.
    yieldIfMarked(flags);
    if (flags & kSucceeds) {
        info->compatibility = expected_.pendingCompatibility = input_.byte();
        input_.bytes(info->reserved, sizeof info->reserved);
        expected_.identity = identityFor(info->compatibility);
    } else if (flags & kJunkOnFailure) {
        // Junk starts after structSize, which keeps the caller's value. The pending compatibility
        // also keeps its earlier value on failure.
        std::memset(&info->compatibility, 0xA5, sizeof *info - sizeof info->structSize);
    }
    return endCall(flags);
}

uint32_t ScannerModel::getLastError() {
    const uint8_t flags = beginCall(k_ftrScanGetLastError, true);
    // The frame must have failed as well, because a fake-finger code can be left from an earlier
    // read.
    fakeVerdict_ = !frame_.read && libraryError_ == kScanErrorFakeFinger;
    endCall(flags);
    return libraryError_;
}

// Table entries are plain function pointers that carry no object, so each one finds its model
// through the static pointer.
struct ModelCalls {
    static ScannerModel& model() { return *ScannerModel::current; }
    static FtrHandle FTR_API open() { return model().openDevice(); }
    static int32_t FTR_API close(FtrHandle d) { return model().closeDevice(d); }
    static int32_t FTR_API imageSize(FtrHandle d, ScanImageSize* s) { return model().getImageSize(d, s); }
    static int32_t FTR_API fingerPresent(FtrHandle d, void* a) { return model().isFingerPresent(d, a); }
    static int32_t FTR_API serial(FtrHandle d, char* b) { return model().getSerialNumber(d, b); }
    static int32_t FTR_API options(FtrHandle d, uint32_t m, uint32_t f) { return model().setOptions(d, m, f); }
    static int32_t FTR_API frame(FtrHandle d, unsigned char* b, void* r) { return model().getFrame(d, b, r); }
    static int32_t FTR_API diodes(FtrHandle d, uint8_t g, uint8_t r) { return model().setDiodesStatus(d, g, r); }
    static int32_t FTR_API version(FtrHandle d, ScanVersionInfo* v) { return model().getVersion(d, v); }
    static int32_t FTR_API getProperty(FtrHandle d, uint32_t p, uint32_t* v) { return model().getProperty(d, p, v); }
    static int32_t FTR_API setProperty(FtrHandle d, uint32_t p, const void* v) { return model().setProperty(d, p, v); }
    static int32_t FTR_API deviceInfo(FtrHandle d, ScanDeviceInfo* i) { return model().getDeviceInfo(d, i); }
    static uint32_t FTR_API lastError() { return model().getLastError(); }
};

const FuzzScannerTable& ScannerModel::table() {
    static const FuzzScannerTable calls = {ModelCalls::open,          ModelCalls::close,       ModelCalls::imageSize,
                                           ModelCalls::fingerPresent, ModelCalls::serial,      ModelCalls::options,
                                           ModelCalls::frame,         ModelCalls::diodes,      ModelCalls::version,
                                           ModelCalls::getProperty,   ModelCalls::setProperty, ModelCalls::deviceInfo,
                                           ModelCalls::lastError};
    return calls;
}
