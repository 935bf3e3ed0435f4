#include "emulator/scenario/Scenario.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "emulator/DeviceModel.h"
#include "emulator/EntryPointTable.h"
#include "emulator/scenario/ScenarioGrammar.h"
#include "text/Integer.h"

namespace emu {

namespace {

const long kMaxScenarioBytes = 1 << 20;
const long long kMaxMilliseconds = kLatestStepMs;

typedef std::vector<std::string> Tokens;

Tokens tokenize(const std::string& line) {
    std::istringstream words(line.substr(0, line.find('#')));
    Tokens tokens;
    std::string word;
    while (words >> word) tokens.push_back(word);
    return tokens;
}


}  // namespace

namespace {

bool parseAttach(const Tokens& t, ScenarioStep& step, std::string& why) {
    defaultDevice(&step.device);
    bool sizeGiven = false;
    for (size_t i = 3; i < t.size(); ++i) {
        size_t equals = t[i].find('=');
        if (equals == std::string::npos ||
            !applyAttachKey(t[i].substr(0, equals), t[i].substr(equals + 1), sizeGiven, step.device)) {
            why = "bad attach setting '" + t[i] + "'";
            return false;
        }
    }
    if (!sizeGiven) {
        long long size = static_cast<long long>(step.device.width) * step.device.height;
        step.device.imageSize = static_cast<int32_t>(size > INT32_MAX ? INT32_MAX : size < 0 ? 0 : size);
    }
    return true;
}

// A recorded frame is delivered as it was read, so it takes no touch settings.
bool parseRealFinger(const Tokens& t, ScenarioStep& step, std::string& why) {
    const bool recorded = t.size() > 4 && t[4].compare(0, 6, "image=") == 0;
    if (!recorded) return parseTouchConditions(t, 4, step.touch, why);
    if (t.size() > 5) {
        why = "a recorded frame (image=<file>) takes no touch settings";
        return false;
    }
    return parseFingerImage(t[4], true, step.image, why);
}

bool parseFinger(const Tokens& t, ScenarioStep& step, std::string& why) {
    const std::string state = t.size() >= 4 ? t[3] : "";
    if (state == "on" || state == "real") {
        step.value = EMU_FINGER_REAL;
        return parseRealFinger(t, step, why);
    }
    if (t.size() == 4 && (state == "off" || state == "none")) step.value = EMU_FINGER_NONE;
    else if (t.size() == 4 && state == "fake") step.value = EMU_FINGER_FAKE;
    else {
        why = t.size() > 4 && (state == "off" || state == "none" || state == "fake")
                  ? "only a real finger takes image=<file> or touch settings"
                  : "finger takes on, off or fake";
        return false;
    }
    return true;
}

bool parseFail(const Tokens& t, ScenarioStep& step, std::string& why) {
    long long count = 0;
    step.entryPoint = t.size() >= 5 ? entryPointIndex(t[3].c_str()) : -1;
    if (step.entryPoint < 0) {
        why = "fail takes an entry point name and a count, always or off";
        return false;
    }
    if (t[4] == "always") step.value = -1;
    else if (t[4] == "off") step.value = 0;
    else if (readInteger(t[4], 1, INT32_MAX, count)) step.value = static_cast<int32_t>(count);
    else {
        why = "bad count '" + t[4] + "'";
        return false;
    }
    return parseFailKeys(Tokens(t.begin() + 5, t.end()), step.answer, why);
}

// "lack <entry point>": the library behaves as one built without it.
bool parseLack(const Tokens& t, ScenarioStep& step, std::string& why) {
    step.entryPoint = t.size() == 4 ? entryPointIndex(t[3].c_str()) : -1;
    if (step.entryPoint < 0) why = "lack takes one entry point name";
    return step.entryPoint >= 0;
}

// "host <thread> <operation> ...": read by the replay (tools/trace); the
// device only checks that it names a thread and an operation.
bool parseHost(const Tokens& t, ScenarioStep& step, std::string& why) {
    if (t.size() < 5) {
        why = "host takes a thread and an operation";
        return false;
    }
    for (size_t i = 3; i < t.size(); ++i) step.host += (i == 3 ? "" : " ") + t[i];
    return true;
}

bool parseAction(const Tokens& t, ScenarioStep& step, std::string& why) {
    const std::string& action = t[2];
    if (action == "attach") {
        step.action = ScenarioStep::kAttach;
        return parseAttach(t, step, why);
    }
    if (action == "detach" && t.size() == 3) {
        step.action = ScenarioStep::kDetach;
        return true;
    }
    if (action == "finger") {
        step.action = ScenarioStep::kFinger;
        return parseFinger(t, step, why);
    }
    if (action == "fail") {
        step.action = ScenarioStep::kFail;
        return parseFail(t, step, why);
    }
    if (action == "errors") {
        step.action = ScenarioStep::kErrors;
        return parseAnswerCodes(Tokens(t.begin() + 3, t.end()), step.codes, why);
    }
    if (action == "set") {
        step.action = ScenarioStep::kSet;
        return parseDeviceSettings(Tokens(t.begin() + 3, t.end()), step.settings, why);
    }
    if (action == "lack") {
        step.action = ScenarioStep::kLack;
        return parseLack(t, step, why);
    }
    if (action == "host") {
        step.action = ScenarioStep::kHost;
        return parseHost(t, step, why);
    }
    why = "unknown action '" + action + "'";
    return false;
}

bool parseStep(const Tokens& t, uint32_t previous, ScenarioStep& step, std::string& why) {
    long long ms = 0;
    if (t.size() < 3 || (t[0] != "at" && t[0] != "after") || !readInteger(t[1], 0, kMaxMilliseconds, ms)) {
        why = "a step is 'at <ms> <action>' or 'after <ms> <action>'";
        return false;
    }
    long long at = t[0] == "at" ? ms : previous + ms;
    if (at < previous || at > kMaxMilliseconds) {
        why = at < previous ? "steps must not go back in time" : "time out of range";
        return false;
    }
    step = ScenarioStep{};
    step.at = static_cast<uint32_t>(at);
    return parseAction(t, step, why);
}

}  // namespace

bool parseScenario(const std::string& text, std::vector<ScenarioStep>& steps, ScenarioError& error) {
    std::istringstream lines(text);
    std::string line;
    std::vector<ScenarioStep> parsed;
    for (int number = 1; std::getline(lines, line); ++number) {
        Tokens tokens = tokenize(line);
        if (tokens.empty()) continue;
        ScenarioStep step;
        if (!parseStep(tokens, parsed.empty() ? 0 : parsed.back().at, step, error.message)) {
            error.line = number;
            return false;
        }
        step.line = number;
        parsed.push_back(step);
    }
    steps.swap(parsed);
    return true;
}

bool readScenarioFile(const char* path, std::string& text) {
    // A FIFO would block the host's initialize for ever.
    std::error_code failed;
    if (!path || std::filesystem::status(path, failed).type() != std::filesystem::file_type::regular) return false;
    std::FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    text.clear();
    char chunk[4096];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0 &&
           text.size() + got <= static_cast<size_t>(kMaxScenarioBytes))
        text.append(chunk, got);
    bool whole = std::feof(file) && !std::ferror(file);
    std::fclose(file);
    return whole;
}

}  // namespace emu
