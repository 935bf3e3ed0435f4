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
    size_t line = 0;     // in the log, from 1
    int64_t timeMs = 0;  // milliseconds since 1970, UTC
    uint32_t process = 0;
    uint64_t thread = 0;
    TracedEntry entry = TracedEntry::Count;
    std::string arguments;  // between the parentheses
    uint64_t result = 0;
    bool called = true;   // false: the tracer had no genuine entry point
    bool lacked = false;  // not called because the genuine library lacks the entry point
    uint32_t systemError = 0;
    std::string frame;  // the frame file the tracer wrote for this call

    bool failed() const { return result == 0; }
    // The number in "name=... {N}" or "name=N"; false when absent.
    bool argumentValue(const char* name, uint64_t& value) const;
    // The text of "key=value" inside the braces of an argument record.
    std::string recordField(const char* key) const;
    // The quoted string of a serial number buffer, escapes decoded.
    bool quotedBytes(std::string& bytes) const;
    // The serial number a successful ftrScanGetSerialNumber read: false when
    // the line holds none or one longer than the library's 50-byte buffer
    // (the reader names such a line as a problem).
    bool serialNumber(std::string& bytes) const;
};

// A line of the plug-in's own host edge: a host call into the capture object
// ("host: stopCapture(sensorId=\"Futr...\") = 0 took 152 us") or a callback
// it made ("callback: status(sensorId=\"Futr...\", event=21) kept 3012 us").
struct HostEdgeLine {
    size_t line = 0;
    int64_t timeMs = 0;  // when the call returned
    uint32_t process = 0;
    uint64_t thread = 0;
    bool callback = false;
    std::string operation;  // startCapture, ..., destroy; status or image for a callback
    std::string arguments;
    bool answered = false;  // false for the destructor and for callbacks
    int64_t result = 0;
    std::string answer;  // the text a successful call handed out, decoded
    int64_t micros = 0;  // how long it took, or how long the host kept a callback

    int64_t startMs() const { return timeMs - micros / 1000; }
    // "name=N"; false when absent.
    bool number(const char* name, int64_t& value) const;
    // name="text", decoded; false when absent or null.
    bool text(const char* name, std::string& value) const;
};

struct TraceSession {
    uint32_t process = 0;
    int number = 0;  // within its process, from 1
    std::vector<TracedCall> calls;
    std::vector<HostEdgeLine> host;  // empty when the plug-in logged no host edge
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

// Reads the whole stream; lines the tracer or the plug-in did not write, or
// that were cut or damaged, become problems. A session starts at the
// tracer's load note and wherever a new monitor thread begins opening
// scanners; a host edge holds a session together from the capture object's
// first host call to its destruction, re-initializations included. Lines of
// a session's monitor thread that come after another session of the same
// process has begun stay with it (two hosts under one process id), and the
// first such line is named as a problem.
TraceLog readTraceLog(std::istream& in);

// The last session of the process that made the most calls, or the one
// chosen; null with a reason when there is none such.
const TraceSession* chooseSession(const TraceLog& log, uint32_t process, int session, std::string& why);

// "process 4242 session 2: lines 10-2000, 02:47:31.120 to 02:48:01.900 UTC, 1990 calls, 2 scanners"
std::string describeSession(const TraceSession& session);

// "2026-12-25 02:47:31.120" (UTC).
std::string formatTraceTime(int64_t timeMs);

#endif
