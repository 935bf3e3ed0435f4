// The trace log: a file opened once for appending, written one whole line at
// a time without a lock. A line that cannot be written is dropped.
#ifndef TRACER_TRACELOG_H
#define TRACER_TRACELOG_H

#include <cstddef>
#include <string>

#include "TracerNames.h"
#include "platform/diagnostics.h"

class TraceLog {
public:
    static TraceLog& instance();
    ~TraceLog();
    TraceLog(const TraceLog&) = delete;
    TraceLog& operator=(const TraceLog&) = delete;

    void write(const char* line, size_t size);
    const std::string& path() const { return path_; }

private:
    TraceLog();

    std::string path_;
    PlatformFile file_ = kPlatformNoFile;
};

#endif
