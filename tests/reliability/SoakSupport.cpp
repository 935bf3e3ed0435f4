#include "SoakSupport.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/process_memory.h"

#if ZOCAP_SOAK_ASAN
extern "C" {
size_t __sanitizer_get_current_allocated_bytes();
// Unlike the check at exit, this one returns its finding and lets the process go on.
int __lsan_do_recoverable_leak_check();
// Freed blocks wait in quarantine (256 MiB by default) to catch late uses;
// that much would hide the resident size trend the soak measures. A small
// quarantine still catches a use within a few cycles. ASAN_OPTIONS overrides.
const char* __asan_default_options() { return "quarantine_size_mb=16"; }
}
#endif

size_t residentBytes() { return static_cast<size_t>(platformResidentBytes()); }

long long liveHeapBytes() {
#if ZOCAP_SOAK_ASAN
    return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#else
    return -1;
#endif
}

bool leakCheckFindsLeaks() {
#if ZOCAP_SOAK_ASAN
    return __lsan_do_recoverable_leak_check() != 0;
#else
    return false;
#endif
}

const char* soakBuildName() {
#if ZOCAP_SOAK_ASAN
    return "AddressSanitizer/LeakSanitizer";
#elif ZOCAP_SOAK_TSAN
    return "ThreadSanitizer";
#else
    return "plain";
#endif
}

void EventCounter::add(int32_t event) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A code outside 0 to 31 has no slot and is not counted.
    if (event >= 0 && event < 32) ++counts_[event];
    changed_.notify_all();
}

int EventCounter::count(int32_t event) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return counts_[event];
}

bool EventCounter::waitFor(int32_t event, int count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(mutex_);
    // The condition is tested before the first wait, so events that came earlier count too.
    // Waiting releases the mutex, which add needs.
    return changed_.wait_for(lock, timeout, [&] { return counts_[event] >= count; });
}

std::string SoakFigures::describe(const char* what) const {
    char text[400];
    int used =
        std::snprintf(text, sizeof text, "soak (%s build): %ld %s in %.1f s; resident %.1f MiB first, %.1f MiB last",
                      soakBuildName(), cycles, what, seconds, residentFirst / 1048576.0, residentLast / 1048576.0);
    if (heapFirst >= 0 && used > 0 && static_cast<size_t>(used) < sizeof text)
        std::snprintf(text + used, sizeof text - used, "; live heap %lld bytes first, %lld last", heapFirst, heapLast);
    return text;
}

void SoakFigures::sampleFirst() {
    residentFirst = residentBytes();
    heapFirst = liveHeapBytes();
}

RunBound soakBound() { return RunBound("ZOCAP_SOAK_SECONDS", 5, "ZOCAP_SOAK_CYCLES"); }

void SoakFigures::sampleLast(long cyclesRun) {
    cycles = cyclesRun;
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    residentLast = residentBytes();
    heapLast = liveHeapBytes();
}

void reportAndCheckSoak(const SoakFigures& figures, const char* what, long warmUpCycles, ScannerEmulator& emu) {
    const bool leaks = leakCheckFindsLeaks();
    const char* leakVerdict = !kLeakCheckRuns ? "not checked in this build" : leaks ? "yes" : "none";
    std::printf("%s; leaks found: %s; bad-handle calls %d, open handles %d\n", figures.describe(what).c_str(),
                leakVerdict, emu.emuBadHandleCalls(), emu.emuOpenHandles());
    // The first sample is taken as warm-up ends, so a run must go further for the two samples to
    // span a cycle.
    EXPECT_GT(figures.cycles, warmUpCycles) << "the soak was too short to measure";
    EXPECT_FALSE(leaks);
    if (kResidentSizeIsThePluginsOwn) {
        // The bound is added to the first sample because a subtraction of unsigned sizes would
        // wrap if the process had shrunk.
        EXPECT_LE(figures.residentLast, figures.residentFirst + kResidentGrowthBound);
    }
    if (figures.heapFirst >= 0) {
        EXPECT_LE(figures.heapLast, figures.heapFirst + kHeapGrowthBound);
    }
    EXPECT_EQ(emu.emuBadHandleCalls(), 0);
    EXPECT_EQ(emu.emuOpenHandles(), 0);
}
