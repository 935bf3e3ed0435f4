// The host's side of a traced session as scenario steps: every host call
// the plug-in logged, with the thread that made it, written so that a person
// can read and edit it and the replay can make it again:
//   at 1250    host h1 startCapture sensor=FutrLAB00017    # line 40: answered 0
//   at 1251    host callback setParameters on=status21:1 sensor=FutrLAB00017 parameters=LFD_LEVEL%3D3
//   at 9800    host h2 stopCapture sensor=FutrLAB00017
// Threads are h1, h2, ... in the order they first called; "callback" is a
// call made inside one of the plug-in's callbacks, which on= names (the
// event, or image, and which one of its kind). A host thread's call also
// names what it followed (after=, then=). The emulator ignores these steps.
// Texts are percent-encoded as image= is. The comment a step ends with,
// "# line N: answered R", names the log line (what then= refers to) and the
// traced answer the replay compares with; a step without it is made and
// not compared.
#ifndef TOOLS_HOSTSTEPS_H
#define TOOLS_HOSTSTEPS_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/trace/TraceLogReader.h"

struct HostStep {
    int64_t at = 0;      // milliseconds from the session's start
    std::string thread;  // h1, h2, ... or callback
    std::string operation;
    std::string arguments;  // key=value words, as written
    size_t line = 0;        // of the log line
    int scenarioLine = 0;   // of the scenario's text, when read from one
    std::string note;       // what it answered
    // A host thread's call comes after what it followed in the log: the
    // callback that had returned last before it began, and how long after,
    // and the call of another host thread that had returned last (its index
    // among the steps; -1: none). Written as after=image:2+200 and then=42
    // (that call's log line).
    std::string afterCallback;
    int64_t afterCallbackMs = 0;
    int afterStep = -1;
    // The words after "host": the thread, the operation and its arguments.
    std::string text() const;
};

// The host calls of the session, in the order of their lines; start is the
// session's time 0. A call to an operation the capture object has not (a
// damaged name) is left out, its log line added to leftOut.
std::vector<HostStep> hostStepsFromSession(const TraceSession& session, int64_t start, std::vector<size_t>& leftOut);

// Whether the capture object has the operation, as the host edge names it.
bool isHostOperation(const std::string& name);

// The host steps of a scenario's text, read by the rules the steps above are
// written by, with the scenario's length (its latest step); false at the
// first host step it cannot take, with its scenario line and why.
bool hostStepsFromScenario(const std::string& text, std::vector<HostStep>& steps, int64_t& lengthMs,
                           std::string& error);

// A step's key=value words.
std::map<std::string, std::string> hostStepKeys(const HostStep& step);

// A text argument: false when absent or null; "" for an empty text, else
// percent-decoded.
bool hostStepText(const std::map<std::string, std::string>& keys, const char* key, std::string& text);

// The earliest time the session shows, host edge included.
int64_t sessionStart(const TraceSession& session);

#endif
