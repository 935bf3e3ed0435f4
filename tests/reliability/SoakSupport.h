// What a soak measures: resident size, live heap and leaks, read the same way
// in every build; and a small host that counts the plug-in's events.
#ifndef TESTS_RELIABILITY_SOAKSUPPORT_H
#define TESTS_RELIABILITY_SOAKSUPPORT_H

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "Durations.h"
#include "ScannerEmulator.h"

#if defined(__SANITIZE_ADDRESS__)
#define ZOCAP_SOAK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZOCAP_SOAK_ASAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define ZOCAP_SOAK_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZOCAP_SOAK_TSAN 1
#endif
#endif

// Resident set size of this process in bytes.
size_t residentBytes();

// The sanitizers keep shadow and bookkeeping pages for every thread that
// ever ran (AddressSanitizer some kilobytes each even for a bare create and
// join), so in their builds the resident size follows the number of monitor
// threads started, not the plug-in; the plain build's soak watches it.
constexpr bool kResidentSizeIsThePluginsOwn =
#if ZOCAP_SOAK_ASAN || ZOCAP_SOAK_TSAN
    false;
#else
    true;
#endif

// Bytes the sanitizer's allocator holds for live allocations, or -1 in a
// build without AddressSanitizer.
long long liveHeapBytes();

constexpr bool kLeakCheckRuns =
#if ZOCAP_SOAK_ASAN
    true;
#else
    false;
#endif

// Runs LeakSanitizer now: true when it found memory nothing refers to any
// more (it prints the report). Always false in a build without it.
bool leakCheckFindsLeaks();

const char* soakBuildName();

// Counts the events of each kind as they arrive on the monitor thread.
class EventCounter {
public:
    void add(int32_t event);
    int count(int32_t event) const;
    // False when fewer than `count` events of the kind arrived in time.
    bool waitFor(int32_t event, int count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    int counts_[32] = {};
};

// How long a soak runs: ZOCAP_SOAK_CYCLES cycles, or ZOCAP_SOAK_SECONDS
// (5 by default).
RunBound soakBound();

// Figures of one soak, timed from their construction.
struct SoakFigures {
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    long cycles = 0;
    double seconds = 0;
    size_t residentFirst = 0;
    size_t residentLast = 0;
    long long heapFirst = -1;
    long long heapLast = -1;
    // The sample after warm-up, and the last one at the end of the run.
    void sampleFirst();
    void sampleLast(long cyclesRun);
    std::string describe(const char* what) const;
};

// Growth allowed between the sample after warm-up and the last one: generous,
// since the allocator and the thread library keep caches of their own. Lost
// memory is LeakSanitizer's to find; these catch memory that stays reachable
// and grows, such as a list that is never trimmed.
constexpr size_t kResidentGrowthBound = 24u << 20;
constexpr long long kHeapGrowthBound = 1 << 20;

// Prints the figures with the leak check's verdict, then checks that nothing
// was lost or kept growing and that the emulator saw no call on a closed
// handle and no handle left open.
void reportAndCheckSoak(const SoakFigures& figures, const char* what, long warmUpCycles, ScannerEmulator& emu);

#endif
