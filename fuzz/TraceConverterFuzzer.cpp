// The trace log reader and the converter on any text a damaged, truncated
// or foreign log may hold. Every unreadable line is named by a line number
// the text has, a line with a NUL byte or bytes that are not UTF-8 is never
// read as a call, calls keep the order of their lines, and the scenario
// written for every session is one the emulator's own reader accepts, its
// host steps all taken back by the replay's reader.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "TextLines.h"
#include "emulator/scenario/Scenario.h"
#include "tools/trace/HostSteps.h"
#include "tools/trace/SessionConverter.h"
#include "tools/trace/TraceLogReader.h"

namespace {

[[noreturn]] void fail(const char* what, size_t value) {
    std::fprintf(stderr, "trace converter fuzzer: %s (%zu)\n", what, value);
    std::abort();
}

// Decodes every character of the line; false at a NUL or at anything that
// is not the shortest UTF-8 form of a scalar value.
bool isCleanUtf8(const std::string& line) {
    for (size_t at = 0; at < line.size();) {
        const unsigned char lead = static_cast<unsigned char>(line[at]);
        if (lead == 0) return false;
        const size_t length = lead < 0x80         ? 1
                              : (lead >> 5) == 6  ? 2
                              : (lead >> 4) == 14 ? 3
                              : (lead >> 3) == 30 ? 4
                                                  : 0;
        if (length == 0 || at + length > line.size()) return false;
        uint32_t value = length == 1 ? lead : lead & (0x7Fu >> length);
        for (size_t i = 1; i < length; ++i) {
            const unsigned char next = static_cast<unsigned char>(line[at + i]);
            if ((next & 0xC0) != 0x80) return false;
            value = (value << 6) | (next & 0x3Fu);
        }
        static const uint32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
        at += length;
    }
    return true;
}

// The numbers of the lines that hold a NUL or bytes that are not UTF-8.
std::vector<bool> damagedLines(const std::string& text) {
    std::vector<bool> damaged(1, false);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        damaged.push_back(!isCleanUtf8(text.substr(start, end - start)));
        start = end + 1;
    }
    return damaged;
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
    std::vector<HostStep> hostSteps;
    int64_t lengthMs = 0;
    std::string why;
    if (!hostStepsFromScenario(converted.text, hostSteps, lengthMs, why)) {
        std::fprintf(stderr, "%s\n%s\n", converted.text.c_str(), why.c_str());
        fail("the converter wrote a host step the replay refuses", hostSteps.size());
    }
    const bool whole = converted.text.find("the session goes on past the latest time") == std::string::npos;
    if (whole && hostSteps.size() != converted.hostSteps.size())
        fail("host steps lost in the scenario", hostSteps.size());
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
        if (problem.line < 1 || problem.line > lines || problem.message.empty())
            fail("a problem names no line", problem.line);
    const std::vector<bool> damaged = damagedLines(text);
    for (const TraceSession& session : log.sessions) {
        checkSession(session, lines);
        for (const TracedCall& call : session.calls)
            if (call.line < damaged.size() && damaged[call.line]) fail("a damaged line read as a call", call.line);
    }
    std::string why;
    if (!log.sessions.empty() && !chooseSession(log, 0, 0, why)) fail("no session chosen from a log with some", 0);
    return 0;
}
