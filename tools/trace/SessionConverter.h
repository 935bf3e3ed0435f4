// Turning one traced session into an emulator scenario that makes the
// emulator answer as the genuine library did.
#ifndef TOOLS_SCENARIOFROMTRACE_H
#define TOOLS_SCENARIOFROMTRACE_H

#include <cstdint>
#include <string>
#include <vector>

#include "tools/trace/HostSteps.h"
#include "tools/trace/TraceLogReader.h"

struct ScenarioOrigin {
    std::string logName;
    // Where the frames named in the log are; empty: no recorded frames are used.
    std::string framesFolder;
};

struct ConvertedScenario {
    std::string text;
    int64_t durationMs = 0;  // from the session's first call to its last
    bool captured = false;   // frames were read: the host ran a capture
    // The host's parameter string, when its detection settings were not
    // the defaults; empty otherwise.
    std::string parameters;
    bool hostEdge = false;            // the log held the plug-in's host calls and callbacks
    std::vector<HostStep> hostSteps;  // its calls, written as host steps
    int framesUsed = 0;
    int framesMissing = 0;  // named in the log, not a regular file of the frames folder
};

ConvertedScenario scenarioFromSession(const TraceSession& session, const ScenarioOrigin& origin);

#endif
