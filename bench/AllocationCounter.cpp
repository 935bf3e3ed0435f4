#include "AllocationCounter.h"

#include <malloc.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

// glibc's own allocator, under the names it exports for replacements.
extern "C" {
void* __libc_malloc(size_t size);
void __libc_free(void* block);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void* __libc_valloc(size_t size);
void* __libc_pvalloc(size_t size);
}

namespace {
std::atomic<bool> countingOthers{false};
std::atomic<pthread_t> excludedThread{};
std::atomic<int64_t> othersAllocations{0};
std::atomic<int64_t> othersBytes{0};

std::atomic<bool> balancing{false};
std::atomic<int64_t> balanceBytes{0};
std::atomic<int64_t> peakBytes{0};

void noteAllocation(void* block, size_t size) {
    if (!block) return;
    if (countingOthers.load(std::memory_order_relaxed) &&
        !pthread_equal(pthread_self(), excludedThread.load(std::memory_order_relaxed))) {
        othersAllocations.fetch_add(1, std::memory_order_relaxed);
        othersBytes.fetch_add(static_cast<int64_t>(size), std::memory_order_relaxed);
    }
    if (!balancing.load(std::memory_order_relaxed)) return;
    const int64_t held =
        balanceBytes.fetch_add(static_cast<int64_t>(malloc_usable_size(block)), std::memory_order_relaxed) +
        static_cast<int64_t>(malloc_usable_size(block));
    int64_t peak = peakBytes.load(std::memory_order_relaxed);
    while (held > peak && !peakBytes.compare_exchange_weak(peak, held, std::memory_order_relaxed)) {
    }
}

void noteRelease(void* block) {
    if (block && balancing.load(std::memory_order_relaxed))
        balanceBytes.fetch_sub(static_cast<int64_t>(malloc_usable_size(block)), std::memory_order_relaxed);
}
}  // namespace

void startCountingOthers() {
    excludedThread.store(pthread_self());
    othersAllocations = 0;
    othersBytes = 0;
    // Raised last: raised before the resets, it would let counts come in and then be zeroed.
    countingOthers = true;
}

AllocationTotals stopCountingOthers() {
    countingOthers = false;
    return AllocationTotals{othersAllocations.load(), othersBytes.load()};
}

void startHeapBalance() {
    balanceBytes = 0;
    peakBytes = 0;
    balancing = true;
}

// Negative when blocks allocated before startHeapBalance have been freed since.
int64_t heapBalanceBytes() { return balanceBytes.load(); }

int64_t heapPeakBytes() { return peakBytes.load(); }

void stopHeapBalance() { balancing = false; }

extern "C" {
void* malloc(size_t size) {
    void* block = __libc_malloc(size);
    noteAllocation(block, size);
    return block;
}

void free(void* block) {
    // Noted first, because the block's size cannot be read once it is freed.
    noteRelease(block);
    __libc_free(block);
}

void* calloc(size_t count, size_t size) {
    void* block = __libc_calloc(count, size);
    // An overflowing product does no harm to the totals: calloc then returns null, which
    // noteAllocation ignores.
    noteAllocation(block, count * size);
    return block;
}

void* realloc(void* block, size_t size) {
    // Taken off before the call, as the old block may be gone after it. Growing from 24 usable
    // bytes to 40 thus nets +16, while size 0 frees the block and adds nothing back.
    noteRelease(block);
    void* moved = __libc_realloc(block, size);
    // A failed realloc keeps the old block.
    noteAllocation(moved ? moved : (size ? block : nullptr), size);
    return moved;
}

void* memalign(size_t alignment, size_t size) {
    void* block = __libc_memalign(alignment, size);
    noteAllocation(block, size);
    return block;
}

void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }

int posix_memalign(void** out, size_t alignment, size_t size) {
    // For example, 24 is a multiple of 8, but 24 & 23 is 16, so it is refused.
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* block = memalign(alignment, size);
    if (!block) return ENOMEM;
    *out = block;
    return 0;
}

void* valloc(size_t size) {
    void* block = __libc_valloc(size);
    noteAllocation(block, size);
    return block;
}

void* pvalloc(size_t size) {
    void* block = __libc_pvalloc(size);
    noteAllocation(block, size);
    return block;
}
}
