// The commands that read a tracing library's log: trace-to-scenario,
// trace-summary and replay.
#ifndef TOOLS_TRACECOMMANDS_H
#define TOOLS_TRACECOMMANDS_H

#include <string>
#include <vector>

// True when argv[1] names one of them. Replay prepares its scenario and
// answers the capture command line to run in captureArguments (argv[0]
// first); the others, and a replay that cannot start, answer their exit
// status in status and leave captureArguments empty.
bool runTraceCommand(int argc, char** argv, std::vector<std::string>& captureArguments, int& status);

// Whether the replay prepared last starts captures: only when the traced
// session read frames.
bool replayStartsCaptures();

std::string traceCommandsUsage();

#endif
