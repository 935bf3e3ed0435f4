#include "platform.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <dlfcn.h>

namespace {
std::atomic<uint64_t> lookupCount{0};
}

PlatformLibrary platformLoadLibrary(const char* fileName) {
    if (!fileName) return nullptr;
    return dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
}

PlatformProc platformLookupSymbol(PlatformLibrary library, const char* name) {
    lookupCount.fetch_add(1, std::memory_order_relaxed);
    if (!library || !name) return nullptr;
    return reinterpret_cast<PlatformProc>(dlsym(library, name));
}

PlatformProc platformLookupEntryPoint(PlatformLibrary library, const char* name, uint32_t) {
    return platformLookupSymbol(library, name);
}

void platformFreeLibrary(PlatformLibrary library) {
    if (library) dlclose(library);
}

uint32_t platformTickCount() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

void platformSleep(uint32_t milliseconds) {
    timespec remaining{static_cast<time_t>(milliseconds / 1000u),
                       static_cast<long>(milliseconds % 1000u) * 1000000L};
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

uint32_t platformLastError() { return static_cast<uint32_t>(errno); }

void platformSetLastError(uint32_t code) { errno = static_cast<int>(code); }

uint64_t platformSymbolLookupCount() { return lookupCount.load(std::memory_order_relaxed); }
