#include "platform.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <dlfcn.h>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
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
    timespec remaining{static_cast<time_t>(milliseconds / 1000u), static_cast<long>(milliseconds % 1000u) * 1000000L};
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

uint32_t platformLastError() { return static_cast<uint32_t>(errno); }

void platformSetLastError(uint32_t code) { errno = static_cast<int>(code); }

uint64_t platformSymbolLookupCount() { return lookupCount.load(std::memory_order_relaxed); }

// One futex word, 1 while raised: a pause is a single wait in the kernel,
// and a wait that reaches its deadline returns without retaking any lock.
struct PlatformStopSignalRecord {
    std::atomic<uint32_t> raised;
};

namespace {
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "a futex word is 32 bits");

// The timespec the kernel's futex call takes on this architecture, whatever
// width the C library gives time_t.
struct FutexTime {
    long seconds;
    long nanoseconds;
};

FutexTime duration(uint32_t milliseconds) {
    return FutexTime{static_cast<long>(milliseconds / 1000u), static_cast<long>(milliseconds % 1000u) * 1000000L};
}

FutexTime later(const FutexTime& from, uint32_t milliseconds) {
    const FutexTime length = duration(milliseconds);
    long seconds = from.seconds + length.seconds;
    long nanoseconds = from.nanoseconds + length.nanoseconds;
    if (nanoseconds >= 1000000000L) {
        seconds += 1;
        nanoseconds -= 1000000000L;
    }
    return FutexTime{seconds, nanoseconds};
}

FutexTime monotonicNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return FutexTime{static_cast<long>(now.tv_sec), now.tv_nsec};
}

bool before(const FutexTime& a, const FutexTime& b) {
    return a.seconds < b.seconds || (a.seconds == b.seconds && a.nanoseconds < b.nanoseconds);
}

bool isRaised(PlatformStopSignal signal) { return signal->raised.load(std::memory_order_acquire) != 0; }

uint32_t* futexWord(PlatformStopSignal signal) { return reinterpret_cast<uint32_t*>(&signal->raised); }

// The kernel measures a relative timeout on CLOCK_MONOTONIC, so wall-clock
// steps do not move it. No clock is read: after a pause the clock's pages
// are cold, and reading them cost several microseconds, a third of what an
// open attempt costs besides the wait. 0 when woken, else errno (EAGAIN when
// the word was no longer 0).
int waitWhileLowered(PlatformStopSignal signal, const FutexTime& length) {
    long result = syscall(SYS_futex, futexWord(signal), FUTEX_WAIT | FUTEX_PRIVATE_FLAG, 0u, &length, nullptr, 0);
    return result == 0 ? 0 : errno;
}

// Where a sandbox refuses the futex call: the signal is tested every 50 ms,
// the step a pause had before it could be ended at once.
bool pollUntil(PlatformStopSignal signal, const FutexTime& deadline) {
    for (FutexTime now = monotonicNow(); before(now, deadline); now = monotonicNow()) {
        if (isRaised(signal)) return true;
        FutexTime step = later(now, 50);
        if (before(deadline, step)) step = deadline;
        const timespec until{static_cast<time_t>(step.seconds), step.nanoseconds};
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
    }
    return isRaised(signal);
}
}  // namespace

PlatformStopSignal platformCreateStopSignal() { return new (std::nothrow) PlatformStopSignalRecord{{0}}; }

void platformDestroyStopSignal(PlatformStopSignal signal) { delete signal; }

void platformRaiseStopSignal(PlatformStopSignal signal) {
    signal->raised.store(1, std::memory_order_release);
    syscall(SYS_futex, futexWord(signal), FUTEX_WAKE | FUTEX_PRIVATE_FLAG, INT_MAX, nullptr, nullptr, 0);
}

void platformLowerStopSignal(PlatformStopSignal signal) { signal->raised.store(0, std::memory_order_release); }

bool platformWaitStopSignal(PlatformStopSignal signal, uint32_t milliseconds) {
    const FutexTime length = duration(milliseconds);
    // The kernel compares the word with 0 as it queues the thread, so a
    // raise between this test and the wait is not lost. A wake-up without a
    // raise (a signal handler ran on this thread; the monitor thread blocks
    // them) waits the whole length again: it lengthens the pause, never
    // shortens it.
    while (!isRaised(signal)) {
        const int outcome = waitWhileLowered(signal, length);
        if (outcome == ETIMEDOUT) return isRaised(signal);
        if (outcome != 0 && outcome != EAGAIN && outcome != EINTR)
            return pollUntil(signal, later(monotonicNow(), milliseconds));
    }
    return true;
}
