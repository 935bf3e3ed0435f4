// The emulator's scenario parser on any text a user may write. A text it
// accepts gives well-formed steps, one per line that is not blank or a
// comment, and writing those steps out again reads back the same steps. A
// text it refuses names a line that holds a step, and every line before it
// reads on its own.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "EntryPointTable.h"
#include "emulator/scenario/Scenario.h"

namespace {
using emu::ScenarioStep;

[[noreturn]] void fail(const char* what, size_t line) {
    std::fprintf(stderr, "scenario fuzzer: %s (step or line %zu)\n", what, line);
    std::abort();
}

// Cuts at each newline and drops it, so line number n of the text is element n - 1. A final
// newline opens no further line: "a\n" gives one line, while "a\n\nb" gives three with an empty
// one in the middle.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Blank once the comment is cut: the white space the parser skips.
bool holdsStep(const std::string& line) {
    // Without a '#', find gives npos and substr keeps the whole line. "  # note" is cut to two
    // spaces and so holds no step.
    return line.substr(0, line.find('#')).find_first_not_of(" \t\n\v\f\r") != std::string::npos;
}

bool isLossCode(uint32_t code) { return code == 2 || code == 22 || code == 31; }

void checkStep(const ScenarioStep& step, uint32_t previous, size_t index) {
    if (step.at < previous || step.at > 0x7FFFFFFFu) fail("a step goes back in time or past the range", index);
    switch (step.action) {
        case ScenarioStep::kAttach:
            if (step.device.serialLength < 0 || step.device.serialLength > 50)
                fail("a serial length out of range", index);
            if (!isLossCode(step.device.lossError)) fail("a loss code that is not 2, 22 or 31", index);
            break;
        case ScenarioStep::kDetach: break;
        case ScenarioStep::kFinger:
            if (step.value < 0 || step.value > 2) fail("a finger state out of range", index);
            break;
        case ScenarioStep::kFail:
            if (step.entryPoint < 0 || step.entryPoint >= emu::kEntryPointCount) fail("a bad entry point", index);
            if (step.value < -1) fail("a bad failure count", index);
            if (step.answer.skip < -1) fail("a bad skip", index);
            break;
        case ScenarioStep::kErrors: break;
        case ScenarioStep::kSet:
            if (step.settings.empty()) fail("a set step with nothing to set", index);
            break;
        case ScenarioStep::kLack:
            if (step.entryPoint < 0 || step.entryPoint >= emu::kEntryPointCount) fail("a bad entry point", index);
            break;
        case ScenarioStep::kHost:
            if (step.host.find(' ') == std::string::npos) fail("a host step without a thread and an operation", index);
            break;
        default: fail("an unknown action", index);
    }
}

std::string versionText(const ScanVersionNumber& v) {
    std::string text = std::to_string(v.major) + "." + std::to_string(v.minor);
    // The numbers are told apart by position, so a present fourth forces the third to be written
    // even when it is absent. With both absent the text is "1.2", with only a third of 3 it is
    // "1.2.3".
    if (v.third != kScanVersionAbsent || v.fourth != kScanVersionAbsent) text += "." + std::to_string(v.third);
    if (v.fourth != kScanVersionAbsent) text += "." + std::to_string(v.fourth);
    return text;
}

// Writes out each field that sameDevice compares, so the second reading does not lean on what the
// parser fills in for a missing key. Needs a serialLength already checked by checkStep, because
// the loop reads that many bytes of the serial.
std::string attachText(const EmuDevice& d) {
    std::string serial;
    for (int i = 0; i < d.serialLength; ++i) {
        char hex[3];
        // Without the cast a byte such as 0x80 could be sign-extended and print as ffffff80, cut
        // short by the buffer. Two digits and the terminator fill the three characters.
        std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(d.serial[i]));
        serial += hex;
    }
    // An empty serial is still written, as "serial=", so that its zero length is stated in the
    // text; any other goes out as hex, which carries bytes that are not printable.
    return "attach compatibility=" + std::to_string(d.compatibility) +
           (serial.empty() ? std::string(" serial=") : " serial-hex=" + serial) + " width=" + std::to_string(d.width) +
           " height=" + std::to_string(d.height) + " imageSize=" + std::to_string(d.imageSize) +
           " firmware=" + versionText(d.firmware) + " hardware=" + versionText(d.hardware) +
           " property3=" + std::to_string(d.property3) + " loss=" + std::to_string(d.lossError);
}

// Keeps printable ASCII except '%' and '#' and turns the rest into %XX. A raw space or newline
// would end the word or the line, a '#' would start a comment and a '%' would look like an escape:
// "a b#" becomes "a%20b%23".
std::string percentEncoded(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c > 0x20 && c < 0x7f && c != '%' && c != '#') out.push_back(static_cast<char>(c));
        else {
            // Holds the percent sign, two digits and the terminator. c is unsigned, so a high byte
            // also gives just two digits.
            char escape[4];
            std::snprintf(escape, sizeof escape, "%%%02X", c);
            out += escape;
        }
    }
    return out;
}

std::string failText(const ScenarioStep& step) {
    std::string text = std::string("fail ") + emu::entryPointName(step.entryPoint) + " " +
                       (step.value < 0    ? "always"
                        : step.value == 0 ? "off"
                                          : std::to_string(step.value)) +
                       " system=" + std::to_string(step.answer.codes.system) +
                       " scanner=" + std::to_string(step.answer.codes.scanner);
    return step.answer.skip < 0 ? text : text + " skip=" + std::to_string(step.answer.skip);
}

std::string settingsText(const ScenarioStep& step) {
    std::string text = "set";
    // Keys and values go out as stored, without the escaping that image paths get, and in their
    // stored order.
    for (const emu::DeviceSetting& setting : step.settings) text += " " + setting.key + "=" + setting.value;
    return text;
}

std::string stepText(const ScenarioStep& step) {
    std::string text = "at " + std::to_string(step.at) + " ";
    switch (step.action) {
        case ScenarioStep::kAttach: return text + attachText(step.device);
        case ScenarioStep::kDetach: return text + "detach";
        case ScenarioStep::kFinger:
            return text + "finger " +
                   (step.value == EMU_FINGER_REAL   ? "on"
                    : step.value == EMU_FINGER_FAKE ? "fake"
                                                    : "off") +
                   (step.image.empty() ? "" : " image=" + percentEncoded(step.image));
        case ScenarioStep::kFail: return text + failText(step);
        case ScenarioStep::kErrors:
            return text + "errors nodevice=" + std::to_string(step.codes.noDevice) +
                   " nofinger=" + std::to_string(step.codes.noFinger) +
                   " nofinger-scanner=" + std::to_string(step.codes.noFingerScanner) +
                   " fake=" + std::to_string(step.codes.fakeFingerSystem);
        case ScenarioStep::kSet: return text + settingsText(step);
        case ScenarioStep::kLack: return text + "lack " + emu::entryPointName(step.entryPoint);
        case ScenarioStep::kHost: return text + "host " + step.host;
    }
    return text;
}

bool sameVersion(const ScanVersionNumber& a, const ScanVersionNumber& b) {
    return a.major == b.major && a.minor == b.minor && a.third == b.third && a.fourth == b.fourth;
}

bool sameDevice(const EmuDevice& a, const EmuDevice& b) {
    return a.compatibility == b.compatibility && a.serialLength == b.serialLength &&
           std::memcmp(a.serial, b.serial, sizeof a.serial) == 0 && a.width == b.width && a.height == b.height &&
           a.imageSize == b.imageSize && sameVersion(a.hardware, b.hardware) && sameVersion(a.firmware, b.firmware) &&
           a.property3 == b.property3 && a.lossError == b.lossError;
}

bool sameStep(const ScenarioStep& a, const ScenarioStep& b) {
    if (a.at != b.at || a.action != b.action) return false;
    switch (a.action) {
        case ScenarioStep::kAttach: return sameDevice(a.device, b.device);
        case ScenarioStep::kFinger: return a.value == b.value && a.image == b.image;
        case ScenarioStep::kFail:
            return a.entryPoint == b.entryPoint && a.value == b.value && a.answer.skip == b.answer.skip &&
                   a.answer.codes.system == b.answer.codes.system && a.answer.codes.scanner == b.answer.codes.scanner;
        case ScenarioStep::kErrors:
            return a.codes.noDevice == b.codes.noDevice && a.codes.noFinger == b.codes.noFinger &&
                   a.codes.noFingerScanner == b.codes.noFingerScanner &&
                   a.codes.fakeFingerSystem == b.codes.fakeFingerSystem;
        case ScenarioStep::kSet: return settingsText(a) == settingsText(b);
        case ScenarioStep::kLack: return a.entryPoint == b.entryPoint;
        case ScenarioStep::kHost: return a.host == b.host;
        default: return true;
    }
}

// Counts the steps against the lines, then checks and rewrites each step, and finally parses the
// rewritten text and compares step by step.
void checkAccepted(const std::vector<std::string>& lines, const std::vector<ScenarioStep>& steps) {
    size_t stepLines = 0;
    for (const std::string& line : lines) stepLines += holdsStep(line) ? 1 : 0;
    if (steps.size() != stepLines) fail("not one step per line that holds one", steps.size());
    std::string rewritten;
    for (size_t i = 0; i < steps.size(); ++i) {
        // Must come before stepText, which uses the serial length and the entry point as indexes.
        checkStep(steps[i], i == 0 ? 0 : steps[i - 1].at, i);
        rewritten += stepText(steps[i]) + "\n";
    }
    std::vector<ScenarioStep> again;
    emu::ScenarioError error{};
    // Each step was written on a line of its own, so this line number is also the step's position,
    // counted from 1.
    if (!emu::parseScenario(rewritten, again, error)) fail("the steps written out do not read back", error.line);
    // The loop below indexes both lists by the same i and relies on equal sizes.
    if (again.size() != steps.size()) fail("the steps written out read back as another number", again.size());
    for (size_t i = 0; i < steps.size(); ++i)
        if (!sameStep(steps[i], again[i])) fail("a step written out reads back otherwise", i);
}

// untouched is the vector passed to the failed parse. It must be empty even when lines before the
// bad one were read well.
void checkRefused(const std::vector<std::string>& lines, const emu::ScenarioError& error,
                  const std::vector<ScenarioStep>& untouched) {
    if (!untouched.empty()) fail("a refused text left steps behind", untouched.size());
    // Line numbers count from 1. This test comes first because the ones below use the number as an
    // index into lines.
    if (error.line < 1 || static_cast<size_t>(error.line) > lines.size()) fail("the error names no line", 0);
    if (error.message.empty()) fail("the error says nothing", static_cast<size_t>(error.line));
    if (!holdsStep(lines[static_cast<size_t>(error.line) - 1]))
        fail("the error names a blank line", static_cast<size_t>(error.line));
    std::string before;
    for (int i = 0; i + 1 < error.line; ++i) before += lines[static_cast<size_t>(i)] + "\n";
    std::vector<ScenarioStep> steps;
    emu::ScenarioError again{};
    if (!emu::parseScenario(before, steps, again)) fail("the lines before the bad one do not read", again.line);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> lines = linesOf(text);
    std::vector<ScenarioStep> steps;
    emu::ScenarioError error{};
    if (emu::parseScenario(text, steps, error)) checkAccepted(lines, steps);
    else checkRefused(lines, error, steps);
    return 0;
}
