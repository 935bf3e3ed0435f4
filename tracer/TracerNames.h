// What the tracer and zocap doctor both know of the tracer's set-up.
#ifndef TRACER_TRACERNAMES_H
#define TRACER_TRACERNAMES_H

// Environment variable naming the genuine library by full path.
inline constexpr const char* kGenuineLibraryVariable = "ZOCAP_TRACE_LIBRARY";
// Otherwise the genuine library is this file, below the tracer's own folder.
inline constexpr const char* kGenuineLibraryBeside = "genuine/ftrScanAPI.dll";
// Environment variable naming the log file.
inline constexpr const char* kTraceLogVariable = "ZOCAP_TRACE_LOG";
inline constexpr const char* kDefaultTraceLogName = "ftrScanAPI-trace.log";
// Text the tracer's file holds, by which zocap doctor tells it from the
// library it stands in front of.
inline constexpr char kTracerSignature[] = "zocap tracing scanner library";

#endif
