#include "tools/trace/HostSteps.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>

#include "emulator/scenario/ScenarioGrammar.h"
#include "text/Integer.h"

namespace {

// As image= is written: a space, '#', '%' and bytes that are not text as %XX.
std::string encoded(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c > 0x20 && c < 0x7f && c != '%' && c != '#' && c != '=' && c != '&') {
            out.push_back(static_cast<char>(c));
            continue;
        }
        char escape[4];
        std::snprintf(escape, sizeof escape, "%%%02X", c);
        out += escape;
    }
    return out.empty() ? "%00" : out;
}

std::string textArgument(const HostEdgeLine& line, const char* name, const char* key) {
    std::string value;
    if (!line.text(name, value)) return std::string(" ") + key + "=null";
    return std::string(" ") + key + "=" + (value.empty() ? std::string("\"\"") : encoded(value));
}

std::string numberArgument(const HostEdgeLine& line, const char* name, const char* key) {
    int64_t value = 0;
    return line.number(name, value) ? std::string(" ") + key + "=" + std::to_string(value) : std::string();
}

// A callback address the host gave: only whether it gave one is replayed.
std::string callbackArgument(const HostEdgeLine& line, const char* name, const char* key) {
    int64_t value = 0;
    return line.number(name, value) && value == 0 ? std::string(" ") + key + "=none" : std::string();
}

std::string argumentsOf(const HostEdgeLine& line) {
    const std::string& op = line.operation;
    if (op == "startCapture")
        return textArgument(line, "sensorId", "sensor") + callbackArgument(line, "captureStatusCallback", "status") +
               callbackArgument(line, "imageCallback", "image") + numberArgument(line, "context", "context");
    if (op == "initialize") return callbackArgument(line, "statusCallback", "status");
    if (op == "setParameters")
        return textArgument(line, "sensorId", "sensor") + textArgument(line, "parameters", "parameters");
    if (op == "stopCapture" || op == "getSerialNumber" || op == "getCaptureInfo" || op == "getVersionInfo")
        return textArgument(line, "sensorId", "sensor");
    std::string words;
    for (const char* name : {"word", "a", "b", "c"}) words += numberArgument(line, name, name);
    return words;
}

std::string answerNote(const HostEdgeLine& line) {
    if (!line.answered) return std::string();
    if (line.operation == "getIdPrefix") return "answered \"" + line.answer + "\"";
    std::string note = "answered " + std::to_string(line.result);
    if (!line.answer.empty()) note += " \"" + line.answer + "\"";
    return note;
}

// Each callback named by its kind and its count of that kind: "status21:2".
std::map<size_t, std::string> callbackNames(const TraceSession& session) {
    std::map<size_t, std::string> names;
    std::map<std::string, int> seen;
    for (size_t i = 0; i < session.host.size(); ++i) {
        const HostEdgeLine& line = session.host[i];
        if (!line.callback) continue;
        int64_t event = 0;
        const std::string kind = line.operation + (line.number("event", event) ? std::to_string(event) : std::string());
        names[i] = kind + ":" + std::to_string(++seen[kind]);
    }
    return names;
}

// The callback a call on a thread that makes callbacks was made in: the next
// callback line of that thread, written when the callback returned.
std::string enclosingCallback(const TraceSession& session, size_t index, const std::map<size_t, std::string>& names) {
    for (size_t j = index + 1; j < session.host.size(); ++j)
        if (session.host[j].thread == session.host[index].thread && session.host[j].callback) return names.at(j);
    return std::string();
}

}  // namespace

std::string HostStep::text() const { return thread + " " + operation + arguments; }

namespace {

// What a host thread's call at index followed: the callback and the other
// thread's call that had returned last before it began.
void anchor(const TraceSession& session, size_t index, const std::map<size_t, std::string>& names,
            const std::map<size_t, int>& stepOf, HostStep& step) {
    const HostEdgeLine& call = session.host[index];
    const int64_t began = call.startMs();
    for (size_t j = index; j-- > 0;) {
        const HostEdgeLine& before = session.host[j];
        if (before.timeMs > began) continue;
        if (before.callback && step.afterCallback.empty()) {
            step.afterCallback = names.at(j);
            // A log whose clock jumped must not put a call past any time
            // the replay can wait for.
            step.afterCallbackMs = std::min<int64_t>(began - before.timeMs, emu::kLatestStepMs);
        } else if (!before.callback && before.thread != call.thread && step.afterStep < 0 && stepOf.count(j)) {
            step.afterStep = stepOf.at(j);
        }
        if (!step.afterCallback.empty() && step.afterStep >= 0) return;
    }
}

}  // namespace

int64_t sessionStart(const TraceSession& session) {
    int64_t start = session.calls.empty() ? INT64_MAX : session.calls.front().timeMs;
    for (const HostEdgeLine& line : session.host) start = std::min(start, line.startMs());
    return start == INT64_MAX ? 0 : start;
}

std::vector<HostStep> hostStepsFromSession(const TraceSession& session, int64_t start, std::vector<size_t>& leftOut) {
    const std::map<size_t, std::string> names = callbackNames(session);
    std::vector<HostStep> steps;
    std::map<uint64_t, std::string> threads;
    std::map<size_t, int> stepOf;  // host line index to step index
    for (size_t i = 0; i < session.host.size(); ++i) {
        const HostEdgeLine& line = session.host[i];
        if (line.callback) continue;
        if (!isHostOperation(line.operation)) {
            leftOut.push_back(line.line);
            continue;
        }
        HostStep step;
        step.at = std::max<int64_t>(0, line.startMs() - start);
        step.operation = line.operation;
        step.line = line.line;
        step.note = answerNote(line);
        const std::string on = enclosingCallback(session, i, names);
        if (!on.empty()) {
            step.thread = "callback";
            step.arguments = " on=" + on;
        } else {
            auto known = threads.find(line.thread);
            if (known == threads.end())
                known = threads.emplace(line.thread, "h" + std::to_string(threads.size() + 1)).first;
            step.thread = known->second;
            anchor(session, i, names, stepOf, step);
            if (!step.afterCallback.empty())
                step.arguments += " after=" + step.afterCallback + "+" + std::to_string(step.afterCallbackMs);
            if (step.afterStep >= 0)
                step.arguments += " then=" + std::to_string(steps[static_cast<size_t>(step.afterStep)].line);
        }
        step.arguments += argumentsOf(line);
        stepOf[i] = static_cast<int>(steps.size());
        steps.push_back(step);
    }
    return steps;
}

std::map<std::string, std::string> hostStepKeys(const HostStep& step) {
    std::map<std::string, std::string> keys;
    std::istringstream words(step.arguments);
    std::string word;
    while (words >> word) {
        const size_t equals = word.find('=');
        if (equals != std::string::npos) keys[word.substr(0, equals)] = word.substr(equals + 1);
    }
    return keys;
}

bool hostStepText(const std::map<std::string, std::string>& keys, const char* key, std::string& text) {
    auto found = keys.find(key);
    if (found == keys.end() || found->second == "null") return false;
    if (found->second == "\"\"") {
        text.clear();
        return true;
    }
    return emu::percentDecode(found->second, text);
}

namespace {

typedef std::vector<std::string> Words;

bool isThreadName(const std::string& name) {
    long long number = 0;
    return name == "callback" ||
           (name.size() > 1 && name[0] == 'h' && name[1] != '0' && readInteger(name.substr(1), 1, INT32_MAX, number));
}


// "status21:2", "image:1": a callback's kind (as the log names it, with its
// event) and its count of that kind.
bool isCallbackName(const std::string& name) {
    const size_t colon = name.rfind(':');
    long long number = 0;
    if (colon == std::string::npos || colon == 0 || !readInteger(name.substr(colon + 1), 1, INT32_MAX, number))
        return false;
    for (size_t i = 0; i < colon; ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i])) && name[i] != '-' && name[i] != '_') return false;
    return true;
}

// "# line N" and ": what it answered" of the comment the writer ends a step with.
void readComment(const std::string& comment, HostStep& step) {
    long long number = 0;
    const size_t at = comment.find_first_not_of(' ');
    if (at == std::string::npos || comment.compare(at, 5, "line ") != 0) return;
    const size_t end = comment.find(':', at);
    if (!readInteger(comment.substr(at + 5, end == std::string::npos ? std::string::npos : end - at - 5), 1, INT64_MAX,
                     number))
        return;
    step.line = static_cast<size_t>(number);
    if (end == std::string::npos) return;
    const size_t note = comment.find_first_not_of(' ', end + 1);
    if (note != std::string::npos) step.note = comment.substr(note, comment.find_last_not_of(" \r") + 1 - note);
}

// One key of a step; "" when taken, else why not.
std::string keyProblem(const std::string& key, const std::string& value, HostStep& step,
                       const std::map<size_t, int>& stepOfLine) {
    long long number = 0;
    std::string text;
    if (key == "sensor" || key == "parameters")
        return value == "null" || value == "\"\"" || emu::percentDecode(value, text)
                   ? ""
                   : key + "= is not a text (%XX escapes)";
    if (key == "status" || key == "image") return value == "none" ? "" : key + "= takes only none";
    if (key == "context" || key == "word" || key == "a" || key == "b" || key == "c")
        return readInteger(value, INT32_MIN, INT32_MAX, number) ? "" : key + "= takes a whole number";
    if (key == "on") return isCallbackName(value) ? "" : "on= names a callback, as status21:1 or image:2";
    if (key == "after") {
        const size_t plus = value.rfind('+');
        if (plus == std::string::npos || !isCallbackName(value.substr(0, plus)) ||
            !readInteger(value.substr(plus + 1), 0, emu::kLatestStepMs, number))
            return "after= takes a callback and the milliseconds after it, as image:2+200";
        step.afterCallback = value.substr(0, plus);
        step.afterCallbackMs = number;
        return "";
    }
    if (key == "then") {
        if (!readInteger(value, 1, INT64_MAX, number) || !stepOfLine.count(static_cast<size_t>(number)))
            return "then=" + value +
                   " names no host step before it (then= takes the N of an earlier host step's "
                   "'# line N' comment)";
        step.afterStep = stepOfLine.at(static_cast<size_t>(number));
        return "";
    }
    return "'" + key + "' is not a key of a host step";
}

std::string stepProblem(const Words& words, HostStep& step, const std::map<size_t, int>& stepOfLine) {
    if (words.size() < 5) return "host takes a thread and an operation";
    step.thread = words[3];
    step.operation = words[4];
    if (!isThreadName(step.thread)) return "'" + step.thread + "' is not a host thread (h1, h2, ... or callback)";
    if (!isHostOperation(step.operation)) return "'" + step.operation + "' is not an operation of the capture object";
    std::set<std::string> seen;
    for (size_t i = 5; i < words.size(); ++i) {
        const size_t equals = words[i].find('=');
        if (equals == std::string::npos || equals == 0) return "'" + words[i] + "' is not key=value";
        const std::string key = words[i].substr(0, equals);
        if (!seen.insert(key).second) return key + "= is given twice";
        const bool inCallback = step.thread == "callback";
        if (inCallback && (key == "after" || key == "then"))
            return key + "= is for a host thread's call, not a callback's";
        if (!inCallback && key == "on") return "on= is for a call made in a callback (thread callback)";
        const std::string problem = keyProblem(key, words[i].substr(equals + 1), step, stepOfLine);
        if (!problem.empty()) return problem;
        step.arguments += " " + words[i];
    }
    if (step.thread == "callback" && !seen.count("on"))
        return "a call in a callback needs on=, the callback it is made in";
    return "";
}

}  // namespace

namespace {

const std::set<std::string> kOperations = {"initialize",    "finalize",         "startCapture",   "stopCapture",
                                           "setParameters", "getSerialNumber",  "getVersionInfo", "getCaptureInfo",
                                           "getIdPrefix",   "getReservedValue", "destroy"};

}  // namespace

bool isHostOperation(const std::string& name) {
    long long number = 0;
    return kOperations.count(name) || (name.compare(0, 8, "reserved") == 0 && name.size() > 8 && name[8] != '0' &&
                                       readInteger(name.substr(8), 1, 99, number));
}

bool hostStepsFromScenario(const std::string& text, std::vector<HostStep>& steps, int64_t& lengthMs,
                           std::string& error) {
    std::vector<HostStep> read;
    std::map<size_t, int> stepOfLine;
    std::istringstream lines(text);
    std::string line;
    long long previous = 0;
    for (int number = 1; std::getline(lines, line); ++number) {
        const size_t hash = line.find('#');
        std::istringstream tokens(line.substr(0, hash));
        Words words;
        for (std::string word; tokens >> word;) words.push_back(word);
        if (words.empty()) continue;
        long long ms = 0;
        if (words.size() < 3 || (words[0] != "at" && words[0] != "after") ||
            !readInteger(words[1], 0, emu::kLatestStepMs, ms) || (words[0] == "at" && ms < previous) ||
            (words[0] == "after" && previous + ms > emu::kLatestStepMs)) {
            error = "line " + std::to_string(number) +
                    ": not a step the emulator reads at its time ('at <ms> <action>' " +
                    "or 'after <ms> <action>', never back in time)";
            return false;
        }
        previous = words[0] == "at" ? ms : previous + ms;
        if (words[2] != "host") continue;
        HostStep step;
        step.at = previous;
        step.scenarioLine = number;
        if (hash != std::string::npos) readComment(line.substr(hash + 1), step);
        const std::string problem = stepProblem(words, step, stepOfLine);
        if (!problem.empty()) {
            error = "line " + std::to_string(number) + ": " + problem;
            return false;
        }
        if (step.line) stepOfLine[step.line] = static_cast<int>(read.size());
        read.push_back(step);
    }
    steps.swap(read);
    lengthMs = previous;
    return true;
}
