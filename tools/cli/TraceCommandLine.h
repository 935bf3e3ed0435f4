// What the trace commands take: the log, which session of it, and the rest.
#ifndef TOOLS_TRACECOMMANDLINE_H
#define TOOLS_TRACECOMMANDLINE_H

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tools/trace/TraceLogReader.h"

struct TraceCommandLine {
    std::string command;
    std::string logPath;
    std::string outPath;        // trace-to-scenario --out
    std::string framesFolder;   // --frames: where the recorded frames are now
    uint32_t process = 0;       // 0: the busiest
    int session = 0;            // 0: the last
    std::vector<std::string> others;  // replay: the capture options
    std::string error;
};

// outIsOwn: whether --out belongs to the command (trace-to-scenario) or is
// passed on (replay's --out is the capture's image folder).
TraceCommandLine parseTraceCommandLine(int argc, char** argv, bool outIsOwn);

// Reads the log, prints what it could not read and one line per session
// found (to out), and chooses a session unless told not to; false after
// printing why.
struct LoadedTrace {
    TraceLog log;
    const TraceSession* session = nullptr;
};
bool loadTrace(const TraceCommandLine& line, LoadedTrace& loaded, std::ostream& out, bool choose = true);

// The frames folder to use: --frames, else where the tracer wrote them if
// it is there, else the log's own folder.
std::string framesFolderFor(const TraceCommandLine& line, const TraceSession& session);

// The log's file name without its folder.
std::string logFileName(const std::string& path);

#endif
