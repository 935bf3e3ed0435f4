#include "tools/trace/HostSteps.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <map>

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

// Each callback named by its kind and its count of that kind: "status21#2".
std::map<size_t, std::string> callbackNames(const TraceSession& session) {
    std::map<size_t, std::string> names;
    std::map<std::string, int> seen;
    for (size_t i = 0; i < session.host.size(); ++i) {
        const HostEdgeLine& line = session.host[i];
        if (!line.callback) continue;
        int64_t event = 0;
        const std::string kind = line.operation + (line.number("event", event) ? std::to_string(event) : std::string());
        names[i] = kind + "#" + std::to_string(++seen[kind]);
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
            step.afterCallbackMs = began - before.timeMs;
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

std::vector<HostStep> hostStepsFromSession(const TraceSession& session, int64_t start) {
    const std::map<size_t, std::string> names = callbackNames(session);
    std::vector<HostStep> steps;
    std::map<uint64_t, std::string> threads;
    std::map<size_t, int> stepOf;  // host line index to step index
    for (size_t i = 0; i < session.host.size(); ++i) {
        const HostEdgeLine& line = session.host[i];
        if (line.callback) continue;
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
