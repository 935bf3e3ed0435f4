#include "TraceLog.h"

#include "LogRotation.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

// Nothing may escape into the caller of an entry point: a temporary folder
// that cannot be told leaves the log in the current folder.
std::string logPath() {
    const std::string chosen = platformEnvironmentVariable(kTraceLogVariable);
    if (!chosen.empty()) return chosen;
    try {
        std::error_code error;
        std::filesystem::path folder = std::filesystem::temp_directory_path(error);
        if (!error) return (folder / kDefaultTraceLogName).u8string();
    } catch (...) {
    }
    return kDefaultTraceLogName;
}

}  // namespace

TraceLog& TraceLog::instance() {
    static TraceLog log;
    return log;
}

TraceLog::TraceLog()
    : path_(logPath()), file_(platformOpenForAppend(path_.c_str())), capBytes_(traceLogCapBytes()) {}

TraceLog::~TraceLog() { platformCloseFile(file_); }

void TraceLog::write(const char* line, size_t size) {
    std::lock_guard<std::mutex> lock(mutex_);
    rotateWhenFull(file_, path_, capBytes_, size);
    platformAppendToFile(file_, line, size);
}
