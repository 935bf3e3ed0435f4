// Where the tracing library writes its log.
#include <filesystem>
#include <system_error>

#include "TraceLogFile.h"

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

TraceLogFile& TraceLogFile::instance() {
    static TraceLogFile log(logPath());
    return log;
}
