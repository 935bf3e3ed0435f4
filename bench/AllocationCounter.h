// Counts heap allocations by replacing malloc and its kin for the whole
// process, the plug-in and the emulator included (operator new ends in
// malloc). Nothing here allocates.
#ifndef BENCH_ALLOCATIONCOUNTER_H
#define BENCH_ALLOCATIONCOUNTER_H

#include <cstdint>

struct AllocationTotals {
    int64_t allocations;
    int64_t bytes;
};

// Counts the allocations of every thread but the calling one until
// stopCountingOthers; while the host thread only waits, those are the
// monitor thread's.
void startCountingOthers();
AllocationTotals stopCountingOthers();

// Tracks the heap bytes held by the whole process: allocated minus freed
// since startHeapBalance.
void startHeapBalance();
int64_t heapBalanceBytes();
// The most the balance reached since startHeapBalance.
int64_t heapPeakBytes();
void stopHeapBalance();

#endif
