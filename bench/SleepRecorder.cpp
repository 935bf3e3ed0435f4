#include "SleepRecorder.h"

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <ctime>

namespace {
// An hour of 50 ms steps; the longest window measured is far shorter.
const size_t kCapacity = 1 << 17;

SleepRecord ring[kCapacity];
std::atomic<uint64_t> recorded{0};
std::atomic<int64_t> sleepCpu{0};
std::atomic<bool> recording{false};
std::atomic<pthread_t> excludedThread{};

int64_t clockNs(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}
}  // namespace

void recordSleepsOfOthers() {
    recording = false;
    excludedThread.store(pthread_self());
    recorded = 0;
    sleepCpu = 0;
    recording = true;
}

void stopRecordingSleeps() { recording = false; }

int64_t recordedSleepCpuNs() { return sleepCpu.load(); }

bool recordedSleeps(std::vector<SleepRecord>* out) {
    const uint64_t count = recorded.load(std::memory_order_acquire);
    const uint64_t first = count > kCapacity ? count - kCapacity : 0;
    out->clear();
    for (uint64_t i = first; i < count; ++i) out->push_back(ring[i % kCapacity]);
    return first == 0;
}

// Only the monitor thread sleeps while recording, so there is one writer. A
// sleep counts when recording is on as it ends, so the one in progress when
// recording starts (the one finalize may have to wait out) is kept.
extern "C" int nanosleep(const timespec* request, timespec* remaining) {
    const int64_t start = clockNs(CLOCK_MONOTONIC);
    const int64_t cpuBefore = clockNs(CLOCK_THREAD_CPUTIME_ID);
    // What glibc's nanosleep does; it answers the error instead of setting errno.
    const int error = clock_nanosleep(CLOCK_REALTIME, 0, request, remaining);
    const bool record = recording.load(std::memory_order_relaxed) &&
                        !pthread_equal(pthread_self(), excludedThread.load(std::memory_order_relaxed));
    if (record) {
        const int64_t cpu = clockNs(CLOCK_THREAD_CPUTIME_ID) - cpuBefore;
        const int64_t end = clockNs(CLOCK_MONOTONIC);
        const uint64_t index = recorded.load(std::memory_order_relaxed);
        ring[index % kCapacity] =
            SleepRecord{start, end, static_cast<int64_t>(request->tv_sec) * 1000000000 + request->tv_nsec, cpu};
        sleepCpu.fetch_add(cpu, std::memory_order_relaxed);
        recorded.store(index + 1, std::memory_order_release);
    }
    if (error != 0) {
        errno = error;
        return -1;
    }
    return 0;
}
