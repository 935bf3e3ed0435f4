// The answers a scenario can give beyond plugging and touching: a failure
// step's codes and when it strikes, the codes of the ordinary "no" answers,
// device records that change while attached, and recorded frames. Together
// they let a scenario say everything a trace of the genuine library shows.
#ifndef EMULATOR_SCENARIOANSWERS_H
#define EMULATOR_SCENARIOANSWERS_H

#include <cstdint>
#include <string>
#include <vector>

#include "emulator/EmulatorControl.h"

namespace emu {

// Default codes, as the library's last error and (but for the fake finger) as
// the calling thread's system error code.
const uint32_t kErrorInjected = 1;
const uint32_t kErrorFakeFingerSystem = 13;
const uint32_t kErrorNoFinger = 21;
const uint32_t kErrorNoDevice = 1167;

// What a failing call leaves: the thread's system error code and the
// library's last error.
struct FailCodes {
    uint32_t system = kErrorInjected;
    uint32_t scanner = kErrorInjected;
};

struct FailAnswer {
    FailCodes codes;
    // Calls of the entry point that still answer normally once the step has
    // taken effect; -1: the step replaces the entry point's failures at once.
    int32_t skip = -1;
};

// The codes of answers that are not injected failures.
struct AnswerCodes {
    uint32_t noDevice = kErrorNoDevice;                  // ftrScanOpenDevice with no scanner attached
    uint32_t noFinger = kErrorNoFinger;                  // finger check and frame read with no finger
    uint32_t noFingerScanner = kErrorNoFinger;           // the library's last error for it
    uint32_t fakeFingerSystem = kErrorFakeFingerSystem;  // frame read on a fake finger
};

struct DeviceSetting {
    std::string key;
    std::string value;
};

typedef std::vector<std::string> ScenarioTokens;

// "skip=N system=N scanner=N", each optional.
bool parseFailKeys(const ScenarioTokens& tokens, FailAnswer& answer, std::string& why);
// "nodevice=N nofinger=N nofinger-scanner=N fake=N"; keys not given keep their defaults.
bool parseAnswerCodes(const ScenarioTokens& tokens, AnswerCodes& codes, std::string& why);
// Keys of attach, checked, to be applied to the attached device later.
bool parseDeviceSettings(const ScenarioTokens& tokens, std::vector<DeviceSetting>& settings, std::string& why);
// "image=<file>", the file name with %XX escapes (for spaces, '#' and '%').
bool parseFingerImage(const std::string& token, bool realFinger, std::string& path, std::string& why);


// A frame read from a PNG file, grey, row after row.
struct RecordedFrame {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<unsigned char> pixels;
};
// A recorded frame is a scanner's PNG, well under a megabyte; a larger file
// is refused before it is read.
const std::uint64_t kLargestRecordedFrameFile = std::uint64_t(16) << 20;
// path relative to the folder of the scenario (empty: the current one);
// only a regular file is read.
bool loadRecordedFrame(const std::string& path, const std::string& scenarioFolder, RecordedFrame& frame,
                       std::string& why);
// Into a frame buffer of limit bytes for width x height: rows the recording
// lacks are white, as the scanner's empty glass is.
void copyRecordedFrame(unsigned char* out, int32_t width, int32_t height, size_t limit, const RecordedFrame& frame);

}  // namespace emu

#endif
