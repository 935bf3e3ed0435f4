// The trace log's size cap: a log that reaches it becomes the one older file
// ("<log>.1", replacing the one before) and the log starts afresh, so weeks
// of logging take at most twice the cap on disk.
#ifndef TRACER_LOGROTATION_H
#define TRACER_LOGROTATION_H

#include <cstdint>
#include <string>

#include "platform/diagnostics.h"

inline constexpr const char* kTraceMaxMegabytesVariable = "ZOCAP_TRACE_MAX_MB";
inline constexpr uint64_t kDefaultTraceMaxMegabytes = 64;
inline constexpr const char* kOlderLogSuffix = ".1";

// The cap in bytes: ZOCAP_TRACE_MAX_MB when it is a whole number from 1 to
// 1048576, else the default.
uint64_t traceLogCapBytes();

// Before a line of lineSize bytes is appended to file, opened on path: when
// the line would take the file past the cap, the file is set aside and file
// replaced by a fresh one (or by the fresh one another process started).
void rotateWhenFull(PlatformFile& file, const std::string& path, uint64_t capBytes, uint64_t lineSize);

#endif
