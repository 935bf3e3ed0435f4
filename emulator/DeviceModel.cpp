#include "DeviceModel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace emu {
namespace {

// Read once, in startUpLocked().
const char* const kScenarioVariable = "ZOCAP_EMULATOR_SCENARIO";
// Bounds the memory the log can take in a long run; logLocked() drops entries beyond it.
const size_t kMaxLogEntries = 100000;
// Handles are addresses nobody owns, spaced so that they look like ones. A
// library loaded again starts further on, by the clock, so that it does not
// hand out the handles of an earlier load either.
const uintptr_t kHandleBase = 0x10000000u;
// Handle number n becomes the address kHandleBase + 16 * n.
const uintptr_t kHandleSpacing = 0x10u;
const uintptr_t kHandlesPerMillisecond = 1024u;
// The start repeats after 65536 ticks. That keeps the highest starting address at 0x4FFFC000,
// which still fits a 32-bit pointer.
const uint32_t kClockWindow = 0x10000u;

// At tick 65546 the remainder is 10, so the start is 10240. The first handle is then number 10241,
// at 0x10000000 + 16 * 10241 = 0x10028010. A load one tick later starts 1024 numbers further on.
uintptr_t firstHandleNumber() { return (platformTickCount() % kClockWindow) * kHandlesPerMillisecond; }

// The map is keyed by the number, so a handle is compared but not dereferenced.
uintptr_t key(FtrHandle handle) { return reinterpret_cast<uintptr_t>(handle); }

// Both error codes are 0 in a success.
template <typename T>
Reply<T> success(T value) {
    return Reply<T>{value, 0, 0};
}

// For errors that have one code: the scanner's and the system's are the same.
template <typename T>
Reply<T> failure(T value, uint32_t code) {
    return Reply<T>{value, code, code};
}

// For errors where the two codes may differ.
template <typename T>
Reply<T> failure(T value, const FailCodes& codes) {
    return Reply<T>{value, codes.scanner, codes.system};
}

}  // namespace

// Starts from a zeroed record, so fields not named here are 0. Null is ignored.
void defaultDevice(EmuDevice* device) {
    if (!device) return;
    *device = EmuDevice{};
    device->compatibility = 5;
    const char serial[] = "12345678ABC";
    std::memcpy(device->serial, serial, sizeof serial - 1);
    // The length is 11: the terminating zero is left out here and in the copy above.
    device->serialLength = static_cast<int32_t>(sizeof serial - 1);
    device->width = 320;
    device->height = 480;
    // One byte per pixel: 320 * 480 = 153600.
    device->imageSize = 320 * 480;
    device->hardware = ScanVersionNumber{3, 4, 5, kScanVersionAbsent};
    device->firmware = ScanVersionNumber{1, 2, kScanVersionAbsent, kScanVersionAbsent};
    device->property3 = 42;
    device->lossError = kDeviceLossErrors[2];
}

// Built on the first call; the language makes that safe when several threads arrive together.
DeviceModel& DeviceModel::instance() {
    static DeviceModel model;
    return model;
}

// ---- entry points ----

Reply<FtrHandle> DeviceModel::openDevice() {
    std::lock_guard<std::mutex> lock(mutex_);
    startUpLocked();
    // Counted before the verdict, so that failing calls count too and failure windows can go by
    // the call number.
    ++calls_[k_ftrScanOpenDevice];
    // A planned failure wins over a missing device, and neither uses up a handle number.
    if (injectedLocked(k_ftrScanOpenDevice)) return failure<FtrHandle>(nullptr, injected_);
    if (!attached_) return failure<FtrHandle>(nullptr, answerCodes_.noDevice);
    uintptr_t handle = kHandleBase + kHandleSpacing * ++handlesIssued_;
    Handle& opened = handles_[handle];
    // The handle gets its own copy of the device record and the current generation. Attaching
    // another device later leaves this record as it was and makes the handle count as lost.
    opened = Handle{generation_, device_, 0, {}};
    return success(reinterpret_cast<FtrHandle>(handle));
}

Reply<int32_t> DeviceModel::closeDevice(FtrHandle handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    Admission admission = admitLocked(k_ftrScanCloseDevice, handle);
    // An unknown handle has no entry to erase, so it is turned away first.
    if (admission.gate == Gate::kBadHandle) return refusal(admission, 0);
    // Even a failing close releases the handle, so leaks stay visible.
    handles_.erase(key(handle));
    // A handle whose device is gone still closes with success; only a planned failure makes the
    // answer 0.
    return admission.gate == Gate::kInjected ? failure(0, injected_) : success(1);
}

Reply<int32_t> DeviceModel::getImageSize(FtrHandle handle, ScanImageSize* size) {
    std::lock_guard<std::mutex> lock(mutex_);
    Admission admission = admitLocked(k_ftrScanGetImageSize, handle);
    if (admission.gate != Gate::kPass) return refusal(admission, 0);
    // Arguments are looked at after admission, so a lost device is reported ahead of a null
    // pointer.
    if (!size) return failure(0, kErrorBadArgument);
    const EmuDevice& device = admission.handle->device;
    *size = ScanImageSize{device.width, device.height, device.imageSize};
    return success(1);
}

Reply<int32_t> DeviceModel::isFingerPresent(FtrHandle handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    Admission admission = admitLocked(k_ftrScanIsFingerPresent, handle);
    if (admission.gate != Gate::kPass) return refusal(admission, 0);
    // No finger is answered as 0 with codes that a scenario can replace. A fake finger counts as
    // present here and is turned down in getFrame().
    return finger_ == EMU_FINGER_NONE ? Reply<int32_t>{0, answerCodes_.noFingerScanner, answerCodes_.noFinger}
                                      : success(1);
}

Reply<int32_t> DeviceModel::getSerialNumber(FtrHandle handle, char* buffer50) {
    std::lock_guard<std::mutex> lock(mutex_);
    Admission admission = admitLocked(k_ftrScanGetSerialNumber, handle);
    if (admission.gate != Gate::kPass) return refusal(admission, 0);
    if (!buffer50) return failure(0, kErrorBadArgument);
    const EmuDevice& device = admission.handle->device;
    int32_t length = device.serialLength < 0                         ? 0
                     : device.serialLength > kSerialNumberBufferSize ? kSerialNumberBufferSize
                                                                     : device.serialLength;
    std::memcpy(buffer50, device.serial, static_cast<size_t>(length));
    return success(1);
}

Reply<int32_t> DeviceModel::setOptions(FtrHandle handle, uint32_t mask, uint32_t flags) {
    std::lock_guard<std::mutex> lock(mutex_);
    Admission admission = admitLocked(k_ftrScanSetOptions, handle);
    // Logged ahead of the verdict, so refused calls show up in the log as well.
    logLocked(k_ftrScanSetOptions, handle, mask, flags);
    if (admission.gate != Gate::kPass) return refusal(admission, 0);
    // Only bits in the mask change. With options 5, mask 3 and flags 10, 5 keeps 4, 10 contributes
    // 2, and the result is 6.
    admission.handle->options = (admission.handle->options & ~mask) | (flags & mask);
    return success(1);
}

Reply<int32_t> DeviceModel::getFrame(FtrHandle handle, const unsigned char* buffer, FrameJob& job) {
    std::lock_guard<std::mutex> lock(mutex_);
    Admission admission = admitLocked(k_ftrScanGetFrame, handle);
    if (admission.gate != Gate::kPass) return refusal(admission, 0);
    if (!buffer) return failure(0, kErrorBadArgument);
    if (finger_ == EMU_FINGER_NONE) return Reply<int32_t>{0, answerCodes_.noFingerScanner, answerCodes_.noFinger};
    if (finger_ == EMU_FINGER_FAKE) return Reply<int32_t>{0, kScanErrorFakeFinger, answerCodes_.fakeFingerSystem};
    const EmuDevice& device = admission.handle->device;
    job = FrameJob{device.width,
                   device.height,
                   device.imageSize < 0 ? 0 : static_cast<size_t>(device.imageSize),
                   touch_.seedGiven ? touch_.seed : touches_ * 0x9E3779B97F4A7C15ull + generation_,
                   touchFrame_,
                   touch_};
    // Without a seed a touch is an impression of a synthetic finger: the
    // one named, else a new finger at every touch.
    if (!touch_.seedGiven) {
        if (!touch_.fingerGiven) job.touch.finger = job.seed;
        job.touch.fingerGiven = true;
        if (!touch_.impressionGiven) job.touch.impression = touches_;
    }
    return success(1);
}

Reply<int32_t> DeviceModel::setDiodesStatus(FtrHandle handle, uint8_t green, uint8_t red) {
    std::lock_guard<std::mutex> lock(mutex_);
    Admission admission = admitLocked(k_ftrScanSetDiodesStatus, handle);
    logLocked(k_ftrScanSetDiodesStatus, handle, green, red);
    // The lamps keep no state in the model; the log entry above is their only trace.
    return admission.gate == Gate::kPass ? success(1) : refusal(admission, 0);
}

Reply<int32_t> DeviceModel::getVersion(FtrHandle handle, ScanVersionInfo* version) {
    std::lock_guard<std::mutex> lock(mutex_);
    Admission admission = admitLocked(k_ftrScanGetVersion, handle);
    if (admission.gate != Gate::kPass) return refusal(admission, 0);
    if (!version) return failure(0, kErrorBadArgument);
    version->unused = ScanVersionNumber{0, 0, 0, 0};
    version->hardware = admission.handle->device.hardware;
    version->firmware = admission.handle->device.firmware;
    return success(1);
}

Reply<int32_t> DeviceModel::getProperty(FtrHandle handle, uint32_t property, uint32_t* value) {
    std::lock_guard<std::mutex> lock(mutex_);
    Admission admission = admitLocked(k_ftrScanGetProperty, handle);
    // For an admitted call this is a placeholder that the branches below replace.
    Reply<int32_t> reply = refusal(admission, 0);
    uint32_t answered = 0;
    if (admission.gate == Gate::kPass) {
        if (!value || property >= kProperties) {
            reply = failure(0, kErrorBadArgument);
        } else {
            // The capture property is read from the device record; the others return what
            // setProperty() stored in this handle.
            answered = property == kScanCaptureProperty ? admission.handle->device.property3
                                                        : admission.handle->properties[property];
            *value = answered;
            reply = success(1);
        }
    }
    // Logged last because the entry includes the answer, which is 0 when the call failed.
    logLocked(k_ftrScanGetProperty, handle, property, answered);
    return reply;
}

Reply<int32_t> DeviceModel::setProperty(FtrHandle handle, uint32_t property, const void* value) {
    std::lock_guard<std::mutex> lock(mutex_);
    Admission admission = admitLocked(k_ftrScanSetProperty, handle);
    uint32_t written = 0;
    // Copied bytewise because the caller's pointer has no type and may not be aligned. A null
    // pointer is logged as 0.
    if (value) std::memcpy(&written, value, sizeof written);
    logLocked(k_ftrScanSetProperty, handle, property, written);
    if (admission.gate != Gate::kPass) return refusal(admission, 0);
    // Property 3 is a reading of the device, not a setting.
    if (!value || property >= kProperties || property == kScanCaptureProperty) return failure(0, kErrorBadArgument);
    // Stored per handle, so the value is gone once the handle is closed.
    admission.handle->properties[property] = written;
    return success(1);
}

Reply<int32_t> DeviceModel::getDeviceInfo(FtrHandle handle, ScanDeviceInfo* info) {
    std::lock_guard<std::mutex> lock(mutex_);
    Admission admission = admitLocked(k_ftrScanGetDeviceInfo, handle);
    if (admission.gate != Gate::kPass) return refusal(admission, 0);
    if (!info) return failure(0, kErrorBadArgument);
    info->compatibility = admission.handle->device.compatibility;
    std::memset(info->reserved, 0, sizeof info->reserved);
    return success(1);
}

bool DeviceModel::lacks(int entryPoint) {
    std::lock_guard<std::mutex> lock(mutex_);
    startUpLocked();
    return entryPoint >= 0 && entryPoint < kEntryPointCount && lacking_[entryPoint];
}

// Takes no handle, so it skips admission and does the counting and the failure check itself.
bool DeviceModel::getLastErrorFails() {
    std::lock_guard<std::mutex> lock(mutex_);
    startUpLocked();
    ++calls_[k_ftrScanGetLastError];
    return injectedLocked(k_ftrScanGetLastError);
}

// ---- call admission ----

// The first use of the library plays the scenario the environment selects.
void DeviceModel::startUpLocked() {
    if (!startedUp_) {
        // Set before anything is played, so a scenario that is refused is not tried again on each
        // call.
        startedUp_ = true;
        handlesIssued_ = firstHandleNumber();
        const char* selected = std::getenv(kScenarioVariable);
        // The word "demo" selects the built-in scenario; other text is taken as a path. Unset or
        // empty plays nothing.
        if (selected && *selected) playFileLocked(std::strcmp(selected, "demo") == 0 ? nullptr : selected);
    }
    // Runs on each later call as well, which is what makes scenario time pass.
    advanceScenarioLocked();
}

void DeviceModel::advanceScenarioLocked() {
    player_.applyDueSteps([this](const ScenarioStep& step) { applyStepLocked(step); });
}

void DeviceModel::applyStepLocked(const ScenarioStep& step) {
    switch (step.action) {
        case ScenarioStep::kAttach: attachLocked(step.device); break;
        case ScenarioStep::kDetach: attached_ = false; break;
        case ScenarioStep::kFinger:
            setFingerLocked(step.value, step.touch);
            if (step.value == EMU_FINGER_REAL) touchFrame_ = player_.frameOf(step);
            break;
        case ScenarioStep::kFail: applyFailLocked(step); break;
        case ScenarioStep::kErrors: answerCodes_ = step.codes; break;
        case ScenarioStep::kSet: applySettingsLocked(step.settings); break;
        case ScenarioStep::kLack: lacking_[step.entryPoint] = true; break;
        case ScenarioStep::kHost: break;
    }
}

void DeviceModel::applyFailLocked(const ScenarioStep& step) {
    const int entry = step.entryPoint;
    if (step.answer.skip < 0 || step.value == 0) {
        failures_[entry] = step.value;
        failCodes_[entry] = step.answer.codes;
        windows_[entry].clear();
        return;
    }
    windows_[entry].push_back(
        FailWindow{static_cast<int64_t>(calls_[entry]) + step.answer.skip, step.value, step.answer.codes});
}

// The device record changes for what is attached and for its open handles.
void DeviceModel::applySettingsLocked(const std::vector<DeviceSetting>& settings) {
    bool sizeGiven = false;
    for (const DeviceSetting& setting : settings) {
        applyAttachKey(setting.key, setting.value, sizeGiven, device_);
        // Handles of an earlier attachment are passed over, so they keep the record they were
        // opened with, including the error they report as lost.
        for (auto& handle : handles_)
            if (handle.second.generation == generation_)
                applyAttachKey(setting.key, setting.value, sizeGiven, handle.second.device);
    }
}

// A positive count is used up one call at a time, a negative one lasts, and 0 leaves the verdict
// to the windows. The codes are left in injected_, which holds good only after an answer of true.
bool DeviceModel::injectedLocked(int entryPoint) {
    int32_t& remaining = failures_[entryPoint];
    if (remaining == 0) return windowStrikesLocked(entryPoint);
    if (remaining > 0) --remaining;
    injected_ = failCodes_[entryPoint];
    return true;
}

// The call being made is calls_[entryPoint], counted from 1.
bool DeviceModel::windowStrikesLocked(int entryPoint) {
    const int64_t call = calls_[entryPoint];
    // The first matching window supplies the codes, so an earlier plan wins where two overlap. A
    // negative count leaves the window open for good.
    for (const FailWindow& window : windows_[entryPoint])
        if (call > window.after && (window.count < 0 || call <= window.after + window.count)) {
            injected_ = window.codes;
            return true;
        }
    return false;
}

// Judges a call in a fixed order: unknown handle, planned failure, lost device, pass. The pointer
// it returns leads into handles_, so use it under the same lock and before the entry is erased.
DeviceModel::Admission DeviceModel::admitLocked(int entryPoint, FtrHandle handle) {
    startUpLocked();
    ++calls_[entryPoint];
    auto found = handles_.find(key(handle));
    // Returning here leaves planned failures for calls with a good handle. Null ends up here too,
    // as issued handles lie above kHandleBase.
    if (found == handles_.end()) {
        ++badHandleCalls_;
        return Admission{Gate::kBadHandle, nullptr};
    }
    if (injectedLocked(entryPoint)) return Admission{Gate::kInjected, &found->second};
    // A handle opened in generation 1 stays lost after a detach and a new attach, since the
    // current generation is then 2.
    bool lost = !attached_ || found->second.generation != generation_;
    return Admission{lost ? Gate::kLost : Gate::kPass, &found->second};
}

template <typename T>
Reply<T> DeviceModel::refusal(const Admission& admission, T value) const {
    switch (admission.gate) {
        case Gate::kBadHandle: return failure(value, kErrorBadHandle);
        case Gate::kInjected: return failure(value, injected_);
        case Gate::kLost: return failure(value, admission.handle->device.lossError);
        case Gate::kPass: break;
    }
    return success(value);
}

void DeviceModel::logLocked(int entryPoint, FtrHandle handle, uint32_t a, uint32_t b) {
    // Once the log is full, the oldest entries stay and new ones are dropped.
    if (log_.size() >= kMaxLogEntries) return;
    EmuLogEntry entry{};
    // snprintf cuts a long name to the field and terminates it.
    std::snprintf(entry.entryPoint, sizeof entry.entryPoint, "%s", entryPointName(entryPoint));
    entry.device = handle;
    entry.a = a;
    entry.b = b;
    log_.push_back(entry);
}

// ---- control ----

void DeviceModel::attachLocked(const EmuDevice& device) {
    device_ = device;
    attached_ = true;
    // Raised even if a device was already attached, so handles opened before become lost.
    ++generation_;
}

void DeviceModel::setFingerLocked(int32_t finger, const TouchConditions& touch) {
    // A value outside the known range changes nothing, not even the touch conditions.
    if (finger < EMU_FINGER_NONE || finger > EMU_FINGER_FAKE) return;
    // Only a change to a real finger starts a new touch. Setting it again while it rests keeps the
    // number, and so the derived seed.
    if (finger == EMU_FINGER_REAL && finger_ != EMU_FINGER_REAL) ++touches_;
    finger_ = finger;
    touch_ = touch;
}

// A null path plays the built-in demo; the steps due at once are applied now.
bool DeviceModel::playFileLocked(const char* path) {
    if (!player_.playFile(path)) return false;
    advanceScenarioLocked();
    return true;
}

void DeviceModel::clearLocked() {
    attached_ = false;
    device_ = EmuDevice{};
    finger_ = EMU_FINGER_NONE;
    touches_ = 0;
    touch_ = TouchConditions();
    handles_.clear();
    std::memset(failures_, 0, sizeof failures_);
    for (int i = 0; i < kEntryPointCount; ++i) {
        failCodes_[i] = FailCodes{};
        windows_[i].clear();
    }
    answerCodes_ = AnswerCodes{};
    touchFrame_.reset();
    std::memset(calls_, 0, sizeof calls_);
    std::memset(lacking_, 0, sizeof lacking_);
    badHandleCalls_ = 0;
    log_.clear();
    player_.clear();
}

void DeviceModel::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    // startUpLocked() is bypassed here, so the handle numbers need their start from the clock.
    if (!startedUp_) handlesIssued_ = firstHandleNumber();
    // A reset before the first use thus also keeps the environment's scenario from playing.
    startedUp_ = true;
    clearLocked();
}

void DeviceModel::attach(const EmuDevice& device) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Steps already due are applied first, so that this change comes after them and is not
    // overwritten by them.
    startUpLocked();
    attachLocked(device);
}

void DeviceModel::detach() {
    std::lock_guard<std::mutex> lock(mutex_);
    startUpLocked();
    attached_ = false;
}

void DeviceModel::setFinger(int32_t finger) {
    std::lock_guard<std::mutex> lock(mutex_);
    startUpLocked();
    setFingerLocked(finger);
}

void DeviceModel::failCall(int entryPoint, int32_t count) {
    std::lock_guard<std::mutex> lock(mutex_);
    startUpLocked();
    if (entryPoint >= 0 && entryPoint < kEntryPointCount) {
        // Every negative count is stored as -1, which does not run down.
        failures_[entryPoint] = count < 0 ? -1 : count;
        failCodes_[entryPoint] = FailCodes{};
        // Windows planned by a scenario go too, so the count given here is the whole plan.
        windows_[entryPoint].clear();
    }
}

int32_t DeviceModel::callCount(int entryPoint) {
    std::lock_guard<std::mutex> lock(mutex_);
    startUpLocked();
    // -1 marks an index outside the table.
    return entryPoint >= 0 && entryPoint < kEntryPointCount ? calls_[entryPoint] : -1;
}

int32_t DeviceModel::badHandleCalls() {
    std::lock_guard<std::mutex> lock(mutex_);
    startUpLocked();
    return badHandleCalls_;
}

int32_t DeviceModel::openHandles() {
    std::lock_guard<std::mutex> lock(mutex_);
    startUpLocked();
    // Includes handles whose device is gone, until they are closed.
    return static_cast<int32_t>(handles_.size());
}

int32_t DeviceModel::logSize() {
    std::lock_guard<std::mutex> lock(mutex_);
    startUpLocked();
    return static_cast<int32_t>(log_.size());
}

bool DeviceModel::logEntry(int32_t index, EmuLogEntry& entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    startUpLocked();
    // The sign is tested before the cast, which would turn a negative index into a huge one.
    if (index < 0 || static_cast<size_t>(index) >= log_.size()) return false;
    entry = log_[static_cast<size_t>(index)];
    return true;
}

void DeviceModel::clearLog() {
    std::lock_guard<std::mutex> lock(mutex_);
    startUpLocked();
    log_.clear();
}

bool DeviceModel::playScenario(const char* path) {
    std::lock_guard<std::mutex> lock(mutex_);
    startUpLocked();
    return playFileLocked(path);
}

int32_t DeviceModel::scenarioState(std::string& problem) {
    std::lock_guard<std::mutex> lock(mutex_);
    startUpLocked();
    return player_.state(problem);
}

void DeviceModel::stopScenario() {
    std::lock_guard<std::mutex> lock(mutex_);
    startUpLocked();
    player_.stop();
}

// Starting up here starts the scenario's clock with the replay's own; the
// steps due at once are already awaited.
void DeviceModel::awaitHostSteps(bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    player_.awaitHostSteps(on);
    startUpLocked();
}

void DeviceModel::hostStepBegun(int scenarioLine) {
    std::lock_guard<std::mutex> lock(mutex_);
    startUpLocked();
    player_.hostStepBegun(scenarioLine);
}

}  // namespace emu
