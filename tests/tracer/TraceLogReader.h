// The lines this process wrote to the trace log, as the support engineer
// reads them.
#ifndef TESTS_TRACER_TRACELOGREADER_H
#define TESTS_TRACER_TRACELOGREADER_H

#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "platform/diagnostics.h"

// Reads a trace log back into calls, tracer notes and unreadable lines, keeping only what the
// current process wrote. Each line is first matched for time, process and thread, then its
// remainder is sorted into one of the three lists. Calls can then be counted by entry point.
struct TracedCallLine {
    std::string entryPoint;
    std::string arguments;  // between the parentheses
    std::string result;
    std::string error;  // the system error code after the call; empty when not called
    std::string text;
};

struct TraceLogContents {
    std::vector<std::string> tracerLines;  // the tracer's own notes
    std::vector<std::string> hostEdge;     // the plug-in's host calls and callbacks
    std::vector<TracedCallLine> calls;
    std::vector<std::string> unreadable;
};

inline TraceLogContents readTraceLog(const std::string& path) {
    static const std::regex prefix(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z pid (\d+) thread \d+ (.*)$)");
    static const std::regex call(R"(^(ftrScan[A-Za-z]+)\((.*)\) = (\S+)(?: error (\d+)| \(not called: .*\))$)");
    TraceLogContents contents;
    std::ifstream file(path, std::ios::binary);
    const std::string pid = std::to_string(platformProcessId());
    for (std::string line; std::getline(file, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::smatch match;
        if (!std::regex_match(line, match, prefix)) {
            contents.unreadable.push_back(line);
            continue;
        }
        if (match[1] != pid) continue;
        const std::string rest = match[2];
        std::smatch parts;
        if (rest.compare(0, 8, "tracer: ") == 0) contents.tracerLines.push_back(rest);
        else if (rest.compare(0, 6, "host: ") == 0 || rest.compare(0, 10, "callback: ") == 0)
            contents.hostEdge.push_back(rest);
        else if (std::regex_match(rest, parts, call))
            contents.calls.push_back(TracedCallLine{parts[1], parts[2], parts[3], parts[4], rest});
        else contents.unreadable.push_back(line);
    }
    return contents;
}

// Calls marked as not called count too; an entry point without lines has no key.
inline std::map<std::string, int> callsPerEntryPoint(const TraceLogContents& contents) {
    std::map<std::string, int> counts;
    for (const TracedCallLine& line : contents.calls) ++counts[line.entryPoint];
    return counts;
}

#endif
