// Reading a tracing library's log: every line it can read as a traced call,
// grouped into the sessions of each process; every line it cannot read is
// named by its number with the reason, and reading goes on.
#ifndef TOOLS_TRACELOGREADER_H
#define TOOLS_TRACELOGREADER_H

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "scanner/ScanApi.h"

enum class TracedEntry : int {
#define TRACED_ENTRY_ENUM(result, name, params, args) name,
    FTR_SCAN_ENTRY_POINTS(TRACED_ENTRY_ENUM)
#undef TRACED_ENTRY_ENUM
    Count
};

const char* tracedEntryName(TracedEntry entry);

struct TracedCall {
    size_t line = 0;      // in the log, from 1
    int64_t timeMs = 0;   // milliseconds since 1970, UTC
    uint32_t process = 0;
    uint64_t thread = 0;
    TracedEntry entry = TracedEntry::Count;
    std::string arguments;  // between the parentheses
    uint64_t result = 0;
    bool called = true;     // false: the tracer had no genuine entry point
    uint32_t systemError = 0;
    std::string frame;      // the frame file the tracer wrote for this call

    bool failed() const { return result == 0; }
    // The number in "name=... {N}" or "name=N"; false when absent.
    bool argumentValue(const char* name, uint64_t& value) const;
    // The text of "key=value" inside the braces of an argument record.
    std::string recordField(const char* key) const;
    // The quoted string of a serial number buffer, escapes decoded.
    bool quotedBytes(std::string& bytes) const;
};

struct TraceSession {
    uint32_t process = 0;
    int number = 0;  // within its process, from 1
    std::vector<TracedCall> calls;
    size_t firstLine = 0;
    size_t lastLine = 0;
    std::string framesFolder;  // where the tracer wrote this session's frames
};

struct TraceProblem {
    size_t line;
    std::string message;
};

struct TraceLog {
    std::vector<TraceSession> sessions;
    std::vector<TraceProblem> problems;
    size_t lines = 0;
    // Lines that begin as the tracing library's do (time, process, thread),
    // whatever follows: none means the file is not a trace log at all.
    size_t traceLines = 0;
};

// Reads the whole stream; lines the tracer did not write, or that were cut or
// damaged, become problems. A session starts at the tracer's load note and
// wherever a new monitor thread begins opening scanners.
TraceLog readTraceLog(std::istream& in);

// The last session of the process that made the most calls, or the one
// chosen; null with a reason when there is none such.
const TraceSession* chooseSession(const TraceLog& log, uint32_t process, int session, std::string& why);

// "process 4242 session 2: lines 10-2000, 02:47:31.120 to 02:48:01.900 UTC, 1990 calls, 2 scanners"
std::string describeSession(const TraceSession& session);

// "2026-12-25 02:47:31.120" (UTC).
std::string formatTraceTime(int64_t timeMs);

#endif
