#include "TraceLog.h"

#include <utility>

#include "LogRotation.h"

TraceLog::TraceLog(std::string path) : path_(std::move(path)), capBytes_(traceLogCapBytes()) {
    MutexLock lock(mutex_);
    file_ = platformOpenForAppend(path_.c_str());
}

TraceLog::~TraceLog() {
    MutexLock lock(mutex_);
    platformCloseFile(file_);
    file_ = kPlatformNoFile;
}

void TraceLog::write(const char* line, size_t size) {
    MutexLock lock(mutex_);
    rotateWhenFull(file_, path_, capBytes_, size);
    platformAppendToFile(file_, line, size);
}
