#include "CaptureCore.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "MonitorThread.h"

CaptureCore::CaptureCore() = default;

CaptureCore::~CaptureCore() { releaseFrameBuffer(); }

// A failed allocation and a core that isn't usable both give null, so the caller has one case to
// check.
CaptureCore* CaptureCore::create() {
    CaptureCore* core = new (std::nothrow) CaptureCore();
    if (core && !core->usable()) {
        delete core;
        return nullptr;
    }
    return core;
}

// fetch_sub returns the count before the decrement, so with two holders the first sees 2 and the
// second sees 1 and deletes. The acquire-release order makes the other holders' writes visible
// before the destructor runs. A holder must not touch the core after its own release.
void CaptureCore::release() {
    if (holders.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

// The order of the tests matters: a closed device outranks the capturing flag, and fingerReported
// counts only while capturing.
LoopState CaptureCore::loopState() const {
    if (!deviceOpen) return LoopState::NoDevice;
    if (!capturing.load(std::memory_order_acquire)) return LoopState::Idle;
    return fingerReported ? LoopState::FingerReported : LoopState::CapturingNoFinger;
}

// Null brings back the built-in pacer. Only the pointer is kept, so a replacement must outlive its
// use here.
void CaptureCore::setLoopPacer(LoopPacer* replacement) { pacer = replacement ? replacement : &ownPacer; }

int32_t CaptureCore::getReservedValue(int32_t* out) const {
    if (!out) return CAP_ERR_INVALID_ARGUMENT;
    *out = reservedValue;
    return CAP_OK;
}

int32_t CaptureCore::getSerialNumber(const char* candidate, char** out) {
    return identity.serialNumberFor(candidate, out);
}

int32_t CaptureCore::getModelCode(const char* candidate, char* out) {
    return identity.copyModelCode(candidate, announced(), out);
}

// The caller supplies the memory: *out must already point to a buffer, and it is written only once
// every check has passed.
int32_t CaptureCore::getCaptureInfo(const char* candidate, char** out) {
    if (!identity.matches(candidate)) return CAP_ERR_WRONG_SENSOR;
    if (!out || !*out) return CAP_ERR_INVALID_ARGUMENT;
    if (!announced()) return CAP_ERR_NOT_READY;
    captureProperty.copyTo(*out);
    return CAP_OK;
}

int32_t CaptureCore::getVersionInfo(const char* candidate, char** out) {
    if (!identity.matches(candidate)) return CAP_ERR_WRONG_SENSOR;
    if (!out || !*out) return CAP_ERR_INVALID_ARGUMENT;
    if (!announced()) return CAP_ERR_NOT_READY;
    ScanVersionInfo version{};
    bool read = false;
    withOpenDevice(
        [&](FutronicInter& library, FtrHandle device) { read = readVersionRecord(library, device, &version); });
    if (!read) return CAP_ERR_NOT_READY;
    char modelCode[8] = {};
    if (getModelCode(candidate, modelCode) != CAP_OK) return CAP_ERR_NOT_READY;
    char text[kVersionStringSize];
    formatVersionString(version, modelCode, text);
    std::memcpy(*out, text, std::strlen(text) + 1);
    return CAP_OK;
}

void CaptureCore::readCaptureProperty(const char* name) {
    withScanner([&](FutronicInter& library, FtrHandle device) { captureProperty.record(library, device, name); });
}

// Each pair is applied as soon as it is read. If the second of two is malformed, the first is
// already in force when the error returns, and parametersApplied isn't set by this call.
int32_t CaptureCore::setParameters(const char* candidate, const char* parameters) {
    if (!identity.matches(candidate)) return CAP_ERR_WRONG_SENSOR;
    if (!parameters) return CAP_ERR_INVALID_ARGUMENT;
    if (!announced()) return CAP_ERR_NOT_READY;
    // Splitting the string allocates; running out of memory becomes a return code instead of an
    // exception reaching the caller.
    try {
        for (const std::string& pair : tokenize(parameters, "&")) {
            ParameterSetting setting{};
            if (readParameterPair(pair, &setting) != PairProblem::None) return CAP_ERR_INVALID_ARGUMENT;
            applySetting(setting);
        }
    } catch (const std::bad_alloc&) {
        return CAP_ERR_NOT_READY;
    }
    parametersApplied = true;
    return CAP_OK;
}

// The setting's value is in its accepted range.
void CaptureCore::applySetting(const ParameterSetting& setting) {
    const uint8_t led = static_cast<uint8_t>(setting.value);
    switch (setting.parameter) {
        case Parameter::Lfd: setLfd(setting.value); break;
        case Parameter::LfdLevel: setLfdLevel(setting.value); break;
        case Parameter::LfdParam: setLfdParam(setting.value); break;
        // Each LED setting sends zero for the other colour, so green 255 followed by red 255
        // leaves only red lit.
        case Parameter::LedGreen: setLeds(led, 0); break;
        case Parameter::LedRed: setLeds(0, led); break;
        case Parameter::OverrideDefaultLed: overrideDefaultLed = setting.value == 1; break;
    }
}

namespace {
// Both ends of the range are accepted.
bool accepts(Parameter parameter, int32_t value) {
    AcceptedRange range = acceptedRange(parameter);
    return value >= range.lowest && value <= range.highest;
}
}  // namespace

// Checks the range itself, since it can be called without setParameters. CAP_OK means the value
// was acceptable; the outcome of sending it isn't reported. The next two setters work the same
// way.
int32_t CaptureCore::setLfd(int32_t value) {
    if (!accepts(Parameter::Lfd, value)) return CAP_ERR_INVALID_ARGUMENT;
    withOpenDevice([&](FutronicInter& library, FtrHandle device) { sendLfd(library, device, value); });
    return CAP_OK;
}

int32_t CaptureCore::setLfdLevel(int32_t level) {
    if (!accepts(Parameter::LfdLevel, level)) return CAP_ERR_INVALID_ARGUMENT;
    withOpenDevice([&](FutronicInter& library, FtrHandle device) { sendLfdLevel(library, device, level); });
    return CAP_OK;
}

int32_t CaptureCore::setLfdParam(int32_t value) {
    if (!accepts(Parameter::LfdParam, value)) return CAP_ERR_INVALID_ARGUMENT;
    withOpenDevice([&](FutronicInter& library, FtrHandle device) { sendLfdParam(library, device, value); });
    return CAP_OK;
}

void CaptureCore::sendLfd(FutronicInter& library, FtrHandle device, int32_t value) {
    library.ftrScanSetOptions(device, 1, static_cast<uint32_t>(value));
}

void CaptureCore::sendLfdLevel(FutronicInter& library, FtrHandle device, int32_t level) {
    // Maps levels to odd numbers: 1 gives 1, 2 gives 3, 3 gives 5.
    const int32_t property = 2 * level - 1;
    library.ftrScanSetProperty(device, 2, &property);
}

void CaptureCore::sendLfdParam(FutronicInter& library, FtrHandle device, int32_t value) {
    // Unlike the level, this value goes to the library unchanged, by address.
    library.ftrScanSetProperty(device, 4, &value);
}

void CaptureCore::setLeds(uint8_t green, uint8_t red) {
    withOpenDevice(
        [&](FutronicInter& library, FtrHandle device) { library.ftrScanSetDiodesStatus(device, green, red); });
}
