#include "WaitRecorder.h"

#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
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

using TimedWait = int (*)(pthread_cond_t*, pthread_mutex_t*, const timespec*);

// The C library's own, under the version the plug-in is linked against
// (plain dlsym would give the one kept for binaries older than that).
TimedWait realTimedWait() {
    static const TimedWait real = [] {
        auto found = reinterpret_cast<TimedWait>(dlvsym(RTLD_NEXT, "pthread_cond_timedwait", "GLIBC_2.3.2"));
        if (!found) {
            std::fprintf(stderr, "benchmark set-up failed: no pthread_cond_timedwait@GLIBC_2.3.2\n");
            std::abort();
        }
        return found;
    }();
    return real;
}
// Looked up before any thread waits.
[[maybe_unused]] const TimedWait resolvedAtStart = realTimedWait();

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

int64_t toNs(const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }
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
        const bool samePause = previous && previous->thread == w.thread && previous->condition == w.condition &&
                               previous->deadlineNs == w.deadlineNs;
        if (samePause) {
            Pause& p = pauses.back();
            p.endNs = w.endNs;
            ++p.waits;
            p.timedOut = w.result != 0;
        } else {
            pauses.push_back(Pause{w.startNs, w.endNs, w.deadlineNs, 1, w.result != 0, w.thread});
        }
        previous = &w;
    }
    return pauses;
}

// Only the monitor thread waits while recording, so there is one writer. A
// wait counts when recording is on as it ends, so the one in progress when
// recording starts (the one finalize ends) is kept, without its CPU time.
// Outside recording a wait costs only the monotonic clock read, which needs
// no system call.
extern "C" int pthread_cond_timedwait(pthread_cond_t* condition, pthread_mutex_t* mutex, const timespec* deadline) {
    const int64_t start = clockNs(CLOCK_MONOTONIC);
    const bool recordingAtStart = recording.load(std::memory_order_relaxed);
    const int64_t cpuBefore = recordingAtStart ? clockNs(CLOCK_THREAD_CPUTIME_ID) : 0;
    const int result = realTimedWait()(condition, mutex, deadline);
    const bool record = recording.load(std::memory_order_relaxed) &&
                        !pthread_equal(pthread_self(), excludedThread.load(std::memory_order_relaxed));
    if (record) {
        const int64_t cpu = recordingAtStart ? clockNs(CLOCK_THREAD_CPUTIME_ID) - cpuBefore : 0;
        const int64_t end = clockNs(CLOCK_MONOTONIC);
        const uint64_t index = recorded.load(std::memory_order_relaxed);
        ring[index % kCapacity] = WaitRecord{start, end, toNs(*deadline), cpu, condition, threadId(), result};
        waitCpu.fetch_add(cpu, std::memory_order_relaxed);
        recorded.store(index + 1, std::memory_order_release);
    }
    return result;
}
