#include "platform.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <link.h>
#include <pthread.h>

#include <new>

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

namespace {
// "libX.so.1.2.3" gives "1.2.3"; a name without numbers after ".so." gives "".
std::string versionInFileName(const std::string& path) {
    const std::string::size_type slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string::size_type marker = name.find(".so.");
    if (marker == std::string::npos) return std::string();
    const std::string version = name.substr(marker + 4);
    const bool wellFormed = !version.empty() && version.find_first_not_of("0123456789.") == std::string::npos &&
                            version.front() != '.' && version.back() != '.' && version.find("..") == std::string::npos;
    return wellFormed ? version : std::string();
}
}  // namespace

std::string platformLibraryVersion(PlatformLibrary library) {
    struct link_map* map = nullptr;
    if (!library || dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) return std::string();
    // Loaded through a SONAME or development link: the file it leads to.
    char resolved[PATH_MAX];
    return versionInFileName(realpath(map->l_name, resolved) ? resolved : map->l_name);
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

struct PlatformStopSignalRecord {
    pthread_mutex_t mutex;
    pthread_cond_t changed;
    bool raised;
};

namespace {
timespec monotonicNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

timespec later(timespec from, uint32_t milliseconds) {
    from.tv_sec += static_cast<time_t>(milliseconds / 1000u);
    from.tv_nsec += static_cast<long>(milliseconds % 1000u) * 1000000L;
    if (from.tv_nsec >= 1000000000L) {
        from.tv_sec += 1;
        from.tv_nsec -= 1000000000L;
    }
    return from;
}

bool reached(const timespec& now, const timespec& deadline) {
    return now.tv_sec > deadline.tv_sec || (now.tv_sec == deadline.tv_sec && now.tv_nsec >= deadline.tv_nsec);
}
}  // namespace

PlatformStopSignal platformCreateStopSignal() {
    PlatformStopSignalRecord* signal = new (std::nothrow) PlatformStopSignalRecord{};
    if (!signal) return nullptr;
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    bool made = pthread_cond_init(&signal->changed, &attributes) == 0;
    pthread_condattr_destroy(&attributes);
    if (!made || pthread_mutex_init(&signal->mutex, nullptr) != 0) {
        if (made) pthread_cond_destroy(&signal->changed);
        delete signal;
        return nullptr;
    }
    return signal;
}

void platformDestroyStopSignal(PlatformStopSignal signal) {
    if (!signal) return;
    pthread_cond_destroy(&signal->changed);
    pthread_mutex_destroy(&signal->mutex);
    delete signal;
}

void platformRaiseStopSignal(PlatformStopSignal signal) {
    pthread_mutex_lock(&signal->mutex);
    signal->raised = true;
    pthread_cond_broadcast(&signal->changed);
    pthread_mutex_unlock(&signal->mutex);
}

void platformLowerStopSignal(PlatformStopSignal signal) {
    pthread_mutex_lock(&signal->mutex);
    signal->raised = false;
    pthread_mutex_unlock(&signal->mutex);
}

bool platformWaitStopSignal(PlatformStopSignal signal, uint32_t milliseconds) {
    const timespec deadline = later(monotonicNow(), milliseconds);
    pthread_mutex_lock(&signal->mutex);
    // A wake-up before the deadline without the signal waits again.
    while (!signal->raised && !reached(monotonicNow(), deadline))
        pthread_cond_timedwait(&signal->changed, &signal->mutex, &deadline);
    bool raised = signal->raised;
    pthread_mutex_unlock(&signal->mutex);
    return raised;
}
