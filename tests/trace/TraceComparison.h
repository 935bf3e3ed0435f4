// Two traced sessions compared as the round trip needs: pass by pass (an
// open attempt, an idle pass, a capture pass, with the calls that follow
// each), where a run of identical passes may differ in length by one pass or
// 10 %, whichever is more.
#ifndef TESTS_TRACE_TRACECOMPARISON_H
#define TESTS_TRACE_TRACECOMPARISON_H

#include <string>
#include <vector>

#include "tools/trace/TraceLogReader.h"

struct PassRun {
    std::string pass;  // its calls: entry point, result, system error of a failure
    size_t count;
    size_t firstLine;
};

std::vector<PassRun> passRuns(const TraceSession& session);

// Empty when they agree; else where and how they differ first.
std::string compareSessions(const TraceSession& original, const TraceSession& replayed);

// The host edges compared the same way: each host thread's calls (h1, h2,
// ... in the order the threads first called) with their answers, exactly;
// the callbacks, and the calls made in them, as runs of the same kind.
std::string compareHostEdges(const TraceSession& original, const TraceSession& replayed);

#endif
