// The host edge of the trace log. With ZOCAP_TRACE_LOG naming a file when the
// capture object is created, the plug-in appends a line for every host call
// into the object and for every callback it makes, in the tracing library's
// form (time, process and thread first) and one write each, so that the two
// edges interleave whole in one file:
//   host: stopCapture(sensorId="Futr0A1B2C3D") = 0 took 152 us
//   host: getSerialNumber(sensorId="Futr0A1B2C3D", out=0x7ffc10) = 0 answer="0A1B2C3D" took 3 us
//   callback: status(sensorId="Futr0A1B2C3D", event=21) kept 3012 us
// The time is when the call returned. No image data is written. With the
// variable unset nothing is, and a host call costs a test of one pointer.
#ifndef CAPTURE_HOSTEDGELOG_H
#define CAPTURE_HOSTEDGELOG_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "tracer/TraceLine.h"
#include "tracer/TraceLogFile.h"

class HostEdgeLog {
public:
    // The log ZOCAP_TRACE_LOG names, opened for the caller, who deletes it;
    // null when the variable is unset or memory is short.
    static HostEdgeLog* fromEnvironment();

    explicit HostEdgeLog(std::string path) : file_(std::move(path)) {}
    void write(const TraceLine& body, const char* ending);

private:
    TraceLogFile file_;
};

// One line: started before the call, its arguments added in order, written
// when the call returns.
class HostEdgeEntry {
public:
    // kind "host" or "callback".
    HostEdgeEntry(HostEdgeLog& log, const char* kind, const char* operation);
    HostEdgeEntry(const HostEdgeEntry&) = delete;
    HostEdgeEntry& operator=(const HostEdgeEntry&) = delete;

    void text(const char* name, const char* value, size_t limit);
    void number(const char* name, int32_t value);
    void address(const char* name, const void* value);

    // A host call's answer, with the text it handed out when it succeeded.
    int32_t answered(int32_t result, const char* answer = nullptr, size_t limit = 0);
    const char* answeredText(const char* result, size_t limit);
    // A call that answers nothing (the destructor), and a callback's return.
    void returned();
    void kept();

private:
    void separate();
    void finish(const char* verb);

    HostEdgeLog& log_;
    TraceLine body_;
    bool first_ = true;
    const std::chrono::steady_clock::time_point start_;
};

#endif
