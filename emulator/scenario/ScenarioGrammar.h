// The words of a scenario that a reader checks and a writer must respect:
// the emulator reads scenarios by these rules, and the trace converter
// writes only what they accept (format in SCENARIO.md).
#ifndef EMULATOR_SCENARIOGRAMMAR_H
#define EMULATOR_SCENARIOGRAMMAR_H

#include <string>

#include "emulator/EmulatorControl.h"

namespace emu {

// Steps are timed in milliseconds to 2^31 - 1 (24 days).
const long long kLatestStepMs = 0x7FFFFFFF;

// One key of attach (or set) on a device record; false when the key or the
// value is bad.
bool applyAttachKey(const std::string& key, const std::string& value, bool& sizeGiven, EmuDevice& device);

// Whether attach takes the key with that value.
bool isAttachSetting(const std::string& key, const std::string& value);

// A file name in a step: %XX for bytes outside printable ASCII, spaces,
// '#' and '%'. Decoding refuses a broken escape and an empty name.
std::string percentEncoded(const std::string& text);
bool percentDecode(const std::string& text, std::string& out);

}  // namespace emu

#endif
