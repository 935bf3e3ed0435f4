// The emulated scanner: one device slot, the handles opened on it, the finger,
// failure injection, counters, the call log and the scenario being played.
// Every operation takes one mutex, briefly; none sleeps.
#ifndef EMULATOR_DEVICEMODEL_H
#define EMULATOR_DEVICEMODEL_H

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "EmulatorControl.h"
#include "EntryPointTable.h"
#include "emulator/scenario/Scenario.h"
#include "emulator/scenario/ScenarioPlayer.h"
#include "emulator/print/TouchConditions.h"

namespace emu {

// Codes a failing call leaves, as the library's last error and as the calling
// thread's system error code (the others are in ScenarioAnswers.h). None of
// them is a loss code (one of kDeviceLossErrors): those come from the device
// record.
const uint32_t kErrorBadHandle = 6;
const uint32_t kErrorBadArgument = 87;

// What an entry point answers, and the codes it leaves when it fails.
template <typename T>
struct Reply {
    T value;
    uint32_t libraryError;  // 0: success
    uint32_t systemError;   // set only when libraryError is not 0
};

void defaultDevice(EmuDevice* device);

// A frame to draw outside the lock.
struct FrameJob {
    int32_t width, height;
    size_t limit;
    uint64_t seed;
    std::shared_ptr<const RecordedFrame> recorded;  // drawn instead of a synthetic print
    TouchConditions touch;
};

class DeviceModel {
public:
    static DeviceModel& instance();

    Reply<FtrHandle> openDevice();
    Reply<int32_t> closeDevice(FtrHandle handle);
    Reply<int32_t> getImageSize(FtrHandle handle, ScanImageSize* size);
    Reply<int32_t> isFingerPresent(FtrHandle handle);
    Reply<int32_t> getSerialNumber(FtrHandle handle, char* buffer50);
    Reply<int32_t> setOptions(FtrHandle handle, uint32_t mask, uint32_t flags);
    // On success job says what to draw into the caller's buffer.
    Reply<int32_t> getFrame(FtrHandle handle, const unsigned char* buffer, FrameJob& job);
    Reply<int32_t> setDiodesStatus(FtrHandle handle, uint8_t green, uint8_t red);
    Reply<int32_t> getVersion(FtrHandle handle, ScanVersionInfo* version);
    Reply<int32_t> getProperty(FtrHandle handle, uint32_t property, uint32_t* value);
    Reply<int32_t> setProperty(FtrHandle handle, uint32_t property, const void* value);
    Reply<int32_t> getDeviceInfo(FtrHandle handle, ScanDeviceInfo* info);
    // True when ftrScanGetLastError is to answer 0 as an injected failure.
    bool getLastErrorFails();
    // True once a scenario step made the library lack the entry point: it
    // answers as a library without it would leave the caller (0, both error
    // codes untouched), and the call is not counted.
    bool lacks(int entryPoint);

    void reset();
    void attach(const EmuDevice& device);
    void detach();
    void setFinger(int32_t finger);
    void failCall(int entryPoint, int32_t count);
    int32_t callCount(int entryPoint);
    int32_t badHandleCalls();
    int32_t openHandles();
    int32_t logSize();
    bool logEntry(int32_t index, EmuLogEntry& entry);
    void clearLog();
    bool playScenario(const char* path);
    void stopScenario();
    // A replay makes the scenario's host steps: see ScenarioPlayer.
    void awaitHostSteps(bool on);
    void hostStepBegun(int scenarioLine);
    // 1: the last scenario selected was loaded; 0: none was selected; -1: it
    // could not be read or parsed, and problem says why.
    int32_t scenarioState(std::string& problem);

private:
    static const int kProperties = 8;

    struct Handle {
        uint64_t generation;  // of the attach it was opened on
        EmuDevice device;
        uint32_t options;
        uint32_t properties[kProperties];
    };
    enum class Gate { kPass, kBadHandle, kInjected, kLost };
    struct Admission {
        Gate gate;
        Handle* handle;
    };

    DeviceModel() = default;

    void startUpLocked();
    void advanceScenarioLocked();
    void applyStepLocked(const ScenarioStep& step);
    bool injectedLocked(int entryPoint);
    bool windowStrikesLocked(int entryPoint);
    void applyFailLocked(const ScenarioStep& step);
    void applySettingsLocked(const std::vector<DeviceSetting>& settings);
    Admission admitLocked(int entryPoint, FtrHandle handle);
    template <typename T>
    Reply<T> refusal(const Admission& admission, T value) const;
    void logLocked(int entryPoint, FtrHandle handle, uint32_t a, uint32_t b);
    void attachLocked(const EmuDevice& device);
    void setFingerLocked(int32_t finger, const TouchConditions& touch = TouchConditions());
    bool playFileLocked(const char* path);
    void clearLocked();

    std::mutex mutex_;
    bool startedUp_ = false;
    bool attached_ = false;
    EmuDevice device_{};
    uint64_t generation_ = 0;
    int32_t finger_ = EMU_FINGER_NONE;
    uint64_t touches_ = 0;
    TouchConditions touch_;
    uintptr_t handlesIssued_ = 0;  // not reset: handles are not reused
    std::map<uintptr_t, Handle> handles_;
    // Failures that strike from a given call of an entry point on.
    struct FailWindow {
        int64_t after;  // calls of the entry point made before the first failing one
        int32_t count;  // -1: for good
        FailCodes codes;
    };
    int32_t failures_[kEntryPointCount] = {};
    FailCodes failCodes_[kEntryPointCount] = {};
    std::vector<FailWindow> windows_[kEntryPointCount];
    FailCodes injected_{};  // of the failure injected last
    AnswerCodes answerCodes_{};
    std::shared_ptr<const RecordedFrame> touchFrame_;
    int32_t calls_[kEntryPointCount] = {};
    bool lacking_[kEntryPointCount] = {};
    int32_t badHandleCalls_ = 0;
    std::vector<EmuLogEntry> log_;
    ScenarioPlayer player_;
};

}  // namespace emu

#endif
