// What the tracer and zocap (its doctor and replay) both know of the
// tracer's set-up.
#ifndef TRACER_TRACERNAMES_H
#define TRACER_TRACERNAMES_H

#include <string>

// Environment variable naming the genuine library by full path.
inline constexpr const char* kGenuineLibraryVariable = "ZOCAP_TRACE_LIBRARY";
// Otherwise the genuine library is this file, below the tracer's own folder.
inline constexpr const char* kGenuineLibraryBeside = "genuine/ftrScanAPI.dll";

// The genuine library of the tracer at tracerPath: chosen (the variable's
// value) when given, else kGenuineLibraryBeside below the tracer's folder,
// written with the folder's separator; empty when neither is known.
inline std::string genuineLibraryPath(const std::string& chosen, const std::string& tracerPath) {
    if (!chosen.empty()) return chosen;
    const std::string::size_type slash = tracerPath.find_last_of("/\\");
    if (slash == std::string::npos) return std::string();
    std::string path = tracerPath.substr(0, slash + 1) + kGenuineLibraryBeside;
    if (tracerPath[slash] == '\\')
        for (char& c : path)
            if (c == '/') c = '\\';
    return path;
}
// Environment variable naming the log file.
inline constexpr const char* kTraceLogVariable = "ZOCAP_TRACE_LOG";
inline constexpr const char* kDefaultTraceLogName = "ftrScanAPI-trace.log";
// Text the tracer's file holds, by which zocap doctor tells it from the
// library it stands in front of.
inline constexpr char kTracerSignature[] = "zocap tracing scanner library";

#endif
