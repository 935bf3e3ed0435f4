// Records when the plug-in waits, by replacing the C library's syscall wrapper
// for the whole process: every timed futex wait (the stop signal's) of a
// thread other than the host's one, with
// its deadline, its outcome and the CPU time the wait itself cost the thread,
// kept in a fixed ring without allocating. The monitor loop's pauses are
// these waits, so they give the pass period, show what finalize waited for
// and separate the cost of waking up from the work of a pass.
#ifndef BENCH_WAITRECORDER_H
#define BENCH_WAITRECORDER_H

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <vector>

struct WaitRecord {
    int64_t startNs;  // CLOCK_MONOTONIC
    int64_t endNs;
    int64_t deadlineNs;  // its start plus the timeout it was given, on CLOCK_MONOTONIC
    int64_t cpuNs;       // the waiting thread's CPU time across the call, if recorded as it began
    const void* futexWord;
    pid_t thread;
    int result;  // 0 when woken, ETIMEDOUT at the deadline, EAGAIN when raised before it blocked, EINTR
};

// One pause: the waits of one thread on one futex word towards one deadline.
// A wake-up that leaves the pause unfinished shows as a second wait.
struct Pause {
    int64_t startNs, endNs, deadlineNs;
    int waits;
    bool timedOut;  // the last wait reached the deadline
    pid_t thread;
    int64_t requestedNs() const { return deadlineNs - startNs; }
};

// Forgets what was recorded and records the waits of every thread but the
// calling one from now on.
void recordWaitsOfOthers();
void stopRecordingWaits();
// CPU time spent inside the recorded waits so far, also past an overflow.
int64_t recordedWaitCpuNs();
// The waits recorded since recordWaitsOfOthers, oldest first; false when the
// ring overflowed and the oldest were lost.
bool recordedWaits(std::vector<WaitRecord>* out);
std::vector<Pause> pausesOf(const std::vector<WaitRecord>& waits);

#endif
