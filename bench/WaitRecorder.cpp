#include "WaitRecorder.h"

#include <dlfcn.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {
// Hours of pauses; the longest window measured is far shorter.
const size_t kCapacity = 1 << 17;

WaitRecord ring[kCapacity];
std::atomic<uint64_t> recorded{0};
std::atomic<int64_t> waitCpu{0};
std::atomic<bool> recording{false};
std::atomic<pthread_t> excludedThread{};

using Syscall = long (*)(long, ...);

// The C library's own system call wrapper, which the plug-in's stop signal
// calls for its futex waits.
Syscall realSyscall() {
    static const Syscall real = [] {
        auto found = reinterpret_cast<Syscall>(dlsym(RTLD_NEXT, "syscall"));
        if (!found) {
            std::fprintf(stderr, "benchmark set-up failed: no syscall in the C library\n");
            std::abort();
        }
        return found;
    }();
    return real;
}
// Looked up before any thread waits.
[[maybe_unused]] const Syscall resolvedAtStart = realSyscall();

// The kernel's timespec for the futex call on this architecture.
struct FutexTime {
    long seconds;
    long nanoseconds;
};

// The stop signal's pause: a futex wait with a timeout relative to its start.
bool isTimedFutexWait(long number, long operation, long timeout) {
    return number == SYS_futex && (operation & FUTEX_CMD_MASK) == FUTEX_WAIT && timeout != 0;
}

int64_t clockNs(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// gettid is a system call; once per thread.
pid_t threadId() {
    thread_local const pid_t id = gettid();
    return id;
}

int64_t toNs(const FutexTime& t) { return static_cast<int64_t>(t.seconds) * 1000000000 + t.nanoseconds; }
}  // namespace

void recordWaitsOfOthers() {
    recording = false;
    excludedThread.store(pthread_self());
    recorded = 0;
    waitCpu = 0;
    recording = true;
}

void stopRecordingWaits() { recording = false; }

int64_t recordedWaitCpuNs() { return waitCpu.load(); }

bool recordedWaits(std::vector<WaitRecord>* out) {
    const uint64_t count = recorded.load(std::memory_order_acquire);
    const uint64_t first = count > kCapacity ? count - kCapacity : 0;
    out->clear();
    for (uint64_t i = first; i < count; ++i) out->push_back(ring[i % kCapacity]);
    return first == 0;
}

std::vector<Pause> pausesOf(const std::vector<WaitRecord>& waits) {
    std::vector<Pause> pauses;
    const WaitRecord* previous = nullptr;
    for (const WaitRecord& w : waits) {
        const bool samePause = previous && previous->thread == w.thread && previous->futexWord == w.futexWord &&
                               previous->deadlineNs == w.deadlineNs;
        if (samePause) {
            Pause& p = pauses.back();
            p.endNs = w.endNs;
            ++p.waits;
            p.timedOut = w.result == ETIMEDOUT;
        } else {
            pauses.push_back(Pause{w.startNs, w.endNs, w.deadlineNs, 1, w.result == ETIMEDOUT, w.thread});
        }
        previous = &w;
    }
    return pauses;
}

// Only the monitor thread waits while recording, so there is one writer. A
// wait counts when recording is on as it ends, so the one in progress when
// recording starts (the one finalize ends) is kept, without its CPU time.
// Outside recording a wait costs only the monotonic clock read, which needs
// no system call. Every other system call passes straight through.
extern "C" long syscall(long number, ...) noexcept {
    long argument[6];
    va_list arguments;
    va_start(arguments, number);
    for (long& a : argument) a = va_arg(arguments, long);
    va_end(arguments);
    if (!isTimedFutexWait(number, argument[1], argument[3]))
        return realSyscall()(number, argument[0], argument[1], argument[2], argument[3], argument[4], argument[5]);
    const int64_t start = clockNs(CLOCK_MONOTONIC);
    const bool recordingAtStart = recording.load(std::memory_order_relaxed);
    const int64_t cpuBefore = recordingAtStart ? clockNs(CLOCK_THREAD_CPUTIME_ID) : 0;
    const long answer =
        realSyscall()(number, argument[0], argument[1], argument[2], argument[3], argument[4], argument[5]);
    const int error = errno;
    const bool record = recording.load(std::memory_order_relaxed) &&
                        !pthread_equal(pthread_self(), excludedThread.load(std::memory_order_relaxed));
    if (record) {
        const int64_t cpu = recordingAtStart ? clockNs(CLOCK_THREAD_CPUTIME_ID) - cpuBefore : 0;
        const int64_t end = clockNs(CLOCK_MONOTONIC);
        const uint64_t index = recorded.load(std::memory_order_relaxed);
        const auto* futex = reinterpret_cast<const void*>(argument[0]);
        const auto* timeout = reinterpret_cast<const FutexTime*>(argument[3]);
        ring[index % kCapacity] =
            WaitRecord{start, end, start + toNs(*timeout), cpu, futex, threadId(), answer == 0 ? 0 : error};
        waitCpu.fetch_add(cpu, std::memory_order_relaxed);
        recorded.store(index + 1, std::memory_order_release);
    }
    errno = error;
    return answer;
}
