// Records when the plug-in sleeps, by replacing nanosleep for the whole
// process: the start and end of every sleep of a thread other than the host's
// one and the CPU time the sleep itself cost that thread, kept in a fixed ring
// without allocating. The pauses of the monitor loop are made of these sleeps,
// so they give the pass period, show what finalize waited for, and separate
// the cost of waking up from the work of a pass.
#ifndef BENCH_SLEEPRECORDER_H
#define BENCH_SLEEPRECORDER_H

#include <cstddef>
#include <cstdint>
#include <vector>

struct SleepRecord {
    int64_t startNs;  // CLOCK_MONOTONIC
    int64_t endNs;
    int64_t requestedNs;
    int64_t cpuNs;  // the sleeping thread's CPU time across the call
};

// Forgets what was recorded and records the sleeps of every thread but the
// calling one from now on.
void recordSleepsOfOthers();
void stopRecordingSleeps();
// CPU time spent inside the recorded sleeps so far, also past an overflow.
int64_t recordedSleepCpuNs();
// The sleeps recorded since recordSleepsOfOthers, oldest first; false when
// the ring overflowed and the oldest were lost.
bool recordedSleeps(std::vector<SleepRecord>* out);

#endif
