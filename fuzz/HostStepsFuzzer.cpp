// The replay's reader of host steps on any scenario text: an edited file is
// outside input, and every step it takes the replay makes into the plug-in.
// A refusal names a line the text has. An accepted text gives steps in the
// order of their lines, each of a host thread or a callback with an
// operation of the capture object, a callback's step with on= and without
// after= or then=, anchored only to an earlier step, none past the length;
// and the steps written out again read back the same.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "TextLines.h"
#include "tools/trace/HostSteps.h"

namespace {

[[noreturn]] void fail(const char* what, size_t value) {
    std::fprintf(stderr, "host steps fuzzer: %s (%zu)\n", what, value);
    std::abort();
}

void checkRefusal(const std::string& error, size_t lines) {
    unsigned long line = 0;
    if (std::sscanf(error.c_str(), "line %lu: ", &line) != 1 || line < 1 || line > lines)
        fail("a refusal that names no line of the text", line);
}

void checkStep(const std::vector<HostStep>& steps, size_t index, size_t lines, int64_t lengthMs) {
    const HostStep& step = steps[index];
    if (step.scenarioLine < 1 || static_cast<size_t>(step.scenarioLine) > lines) fail("a step of no line", index);
    if (index > 0 && step.scenarioLine <= steps[index - 1].scenarioLine) fail("steps out of line order", index);
    if (!isHostOperation(step.operation)) fail("a step of no operation", index);
    if (step.at < 0 || step.at > lengthMs) fail("a step past the scenario's length", index);
    if (step.afterStep >= static_cast<int>(index)) fail("a step anchored to itself or a later one", index);
    const std::map<std::string, std::string> keys = hostStepKeys(step);
    const bool inCallback = step.thread == "callback";
    if (inCallback != (keys.count("on") == 1)) fail("on= where it does not belong", index);
    if (inCallback && (step.afterStep >= 0 || !step.afterCallback.empty())) fail("a callback's step anchored", index);
    if (!inCallback && (step.thread.size() < 2 || step.thread[0] != 'h')) fail("a step of no thread", index);
}

std::string writtenOut(const std::vector<HostStep>& steps) {
    std::string text;
    for (const HostStep& step : steps) {
        text += "at " + std::to_string(step.at) + " host " + step.text();
        if (step.line) text += "  # line " + std::to_string(step.line) + (step.note.empty() ? "" : ": " + step.note);
        text += "\n";
    }
    return text;
}

bool same(const HostStep& a, const HostStep& b) {
    return a.at == b.at && a.thread == b.thread && a.operation == b.operation && a.arguments == b.arguments &&
           a.line == b.line && a.note == b.note && a.afterCallback == b.afterCallback &&
           a.afterCallbackMs == b.afterCallbackMs && a.afterStep == b.afterStep;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const size_t lines = lineCount(text);
    std::vector<HostStep> steps;
    int64_t lengthMs = 0;
    std::string error;
    if (!hostStepsFromScenario(text, steps, lengthMs, error)) {
        checkRefusal(error, lines);
        return 0;
    }
    for (size_t i = 0; i < steps.size(); ++i) checkStep(steps, i, lines, lengthMs);
    std::vector<HostStep> again;
    int64_t againMs = 0;
    if (!hostStepsFromScenario(writtenOut(steps), again, againMs, error)) {
        std::fprintf(stderr, "%s\n%s\n", writtenOut(steps).c_str(), error.c_str());
        fail("the steps written out are refused", steps.size());
    }
    if (again.size() != steps.size()) fail("steps lost when written out", again.size());
    for (size_t i = 0; i < steps.size(); ++i)
        if (!same(steps[i], again[i])) fail("a step reads back otherwise", i);
    return 0;
}
