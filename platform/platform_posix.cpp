#include "platform.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <dlfcn.h>
#include <pthread.h>

#include <new>

namespace {
std::atomic<uint64_t> lookupCount{0};
}

PlatformLibrary platformLoadLibrary(const char* fileName) {
    if (!fileName) return nullptr;
    return dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
}

std::string platformLastLoadErrorText() {
    const char* text = dlerror();
    return text ? std::string(text) : std::string();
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
