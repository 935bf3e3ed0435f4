// The trace log reader and the converter on any text a damaged, truncated
// or foreign log may hold. Every unreadable line is named by a line number
// the text has, calls keep the order of their lines, and the scenario
// written for every session is one the emulator's own reader accepts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "emulator/scenario/Scenario.h"
#include "tools/trace/SessionConverter.h"
#include "tools/trace/TraceLogReader.h"

namespace {

[[noreturn]] void fail(const char* what, size_t value) {
    std::fprintf(stderr, "trace converter fuzzer: %s (%zu)\n", what, value);
    std::abort();
}

size_t lineCount(const std::string& text) {
    size_t lines = 0;
    for (char c : text) lines += c == '\n' ? 1 : 0;
    return lines + (text.empty() || text.back() == '\n' ? 0 : 1);
}

void checkSession(const TraceSession& session, size_t lines) {
    size_t previous = 0;
    for (const TracedCall& call : session.calls) {
        if (call.line <= previous || call.line > lines) fail("a call out of line order or past the text", call.line);
        previous = call.line;
    }
    const ConvertedScenario converted = scenarioFromSession(session, ScenarioOrigin{"fuzz.log", ""});
    std::vector<emu::ScenarioStep> steps;
    emu::ScenarioError error{};
    if (!emu::parseScenario(converted.text, steps, error)) {
        std::fprintf(stderr, "%s\nline %d: %s\n", converted.text.c_str(), error.line, error.message.c_str());
        fail("the converter wrote a scenario the emulator refuses", static_cast<size_t>(error.line));
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::istringstream in(text);
    const TraceLog log = readTraceLog(in);
    const size_t lines = lineCount(text);
    if (log.lines != lines) fail("the reader counted another number of lines", log.lines);
    for (const TraceProblem& problem : log.problems)
        if (problem.line < 1 || problem.line > lines || problem.message.empty()) fail("a problem names no line", problem.line);
    for (const TraceSession& session : log.sessions) checkSession(session, lines);
    std::string why;
    if (!log.sessions.empty() && !chooseSession(log, 0, 0, why)) fail("no session chosen from a log with some", 0);
    return 0;
}
