// A trace log read for a command: what could not be read said, the
// sessions listed and one of them chosen.
#ifndef TOOLS_TRACELOADING_H
#define TOOLS_TRACELOADING_H

#include <ostream>
#include <string>

#include "tools/cli/CommandLine.h"
#include "tools/trace/TraceLogReader.h"

struct LoadedTrace {
    TraceLog log;
    const TraceSession* session = nullptr;
};

// Reads options.logPath, prints what it could not read (to the error
// stream) and, when choose is set, one line per session found (to out),
// and chooses the session options.process and options.session name;
// false after printing why.
bool loadTrace(const Options& options, LoadedTrace& loaded, std::ostream& out, bool choose = true);

// The frames folder to use: --frames, else where the tracer wrote them if
// it is there, else the log's own folder.
std::string framesFolderFor(const Options& options, const TraceSession& session);

// The log's file name without its folder.
std::string logFileName(const std::string& path);

#endif
