#include "LogRotation.h"

#include <cerrno>
#include <cstdlib>

uint64_t traceLogCapBytes() {
    const char* text = std::getenv(kTraceMaxMegabytesVariable);
    uint64_t megabytes = kDefaultTraceMaxMegabytes;
    if (text && *text) {
        char* end = nullptr;
        errno = 0;
        unsigned long long chosen = std::strtoull(text, &end, 10);
        if (errno == 0 && *end == '\0' && text[0] != '-' && chosen >= 1 && chosen <= 1048576) megabytes = chosen;
    }
    return megabytes * 1024 * 1024;
}

void rotateWhenFull(PlatformFile& file, const std::string& path, uint64_t capBytes, uint64_t lineSize) {
    if (file == kPlatformNoFile || platformFileSize(file) + lineSize <= capBytes) return;
    // Another process sharing the log may have set it aside already: then
    // the file now at the path is the fresh one.
    PlatformFile current = platformOpenForAppend(path.c_str());
    if (current != kPlatformNoFile && platformFileSize(current) + lineSize > capBytes) {
        platformCloseFile(current);
        platformReplaceFile(path.c_str(), (path + kOlderLogSuffix).c_str());
        current = platformOpenForAppend(path.c_str());
    }
    if (current == kPlatformNoFile) return;
    platformCloseFile(file);
    file = current;
}
