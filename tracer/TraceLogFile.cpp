#include "TraceLogFile.h"

#include <utility>

#include "LogRotation.h"

TraceLogFile::TraceLogFile(std::string path) : path_(std::move(path)), capBytes_(traceLogCapBytes()) {
    MutexLock lock(mutex_);
    file_ = platformOpenForAppend(path_.c_str());
}

TraceLogFile::~TraceLogFile() {
    MutexLock lock(mutex_);
    platformCloseFile(file_);
    file_ = kPlatformNoFile;
}

void TraceLogFile::write(const char* line, size_t size) {
    MutexLock lock(mutex_);
    rotateWhenFull(file_, path_, capBytes_, size);
    platformAppendToFile(file_, line, size);
}
