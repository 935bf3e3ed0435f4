// The trace log: a file opened once for appending, written one whole line at
// a time, and set aside for a fresh one at its size cap (LogRotation.h). A
// line that cannot be written is dropped.
#ifndef TRACER_TRACELOG_H
#define TRACER_TRACELOG_H

#include <cstddef>
#include <cstdint>
#include <mutex>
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
    uint64_t capBytes_;
    // Setting the file aside must not close it under another thread's write.
    std::mutex mutex_;
};

#endif
