// The trace log: a file opened once for appending, written one whole line at
// a time, and set aside for a fresh one at its size cap (LogRotation.h). A
// line that cannot be written is dropped. The tracing library and the
// plug-in each keep one, and every line of either is appended in one write,
// so their lines interleave whole in a file they share.
#ifndef TRACER_TRACELOGFILE_H
#define TRACER_TRACELOGFILE_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "TracerNames.h"
#include "platform/annotated_mutex.h"
#include "platform/diagnostics.h"

class TraceLogFile {
public:
    // The tracer's log: ZOCAP_TRACE_LOG, else a file in the temporary folder.
    static TraceLogFile& instance();

    explicit TraceLogFile(std::string path);
    ~TraceLogFile();
    TraceLogFile(const TraceLogFile&) = delete;
    TraceLogFile& operator=(const TraceLogFile&) = delete;

    void write(const char* line, size_t size) ZOCAP_EXCLUDES(mutex_);
    const std::string& path() const { return path_; }

private:
    const std::string path_;
    // Setting the file aside must not close it under another thread's write.
    Mutex mutex_;
    PlatformFile file_ ZOCAP_GUARDED_BY(mutex_) = kPlatformNoFile;
    const uint64_t capBytes_;
};

#endif
