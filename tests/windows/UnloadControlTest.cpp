// What a library leaves at each load, call and unload when it does nothing
// but start and join one thread: nothing with the system's threads, and what
// the POSIX threads runtime linked into it keeps (reported for the
// integration notes, since it is not ours to fix).
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>

#include "platform/platform.h"
#include "platform/process_resources.h"

namespace {

constexpr int kCycles = 100;
constexpr int kWarmUps = 3;
constexpr int64_t kMemorySlackBytes = 96 * 1024;

typedef int (*RunOneThread)();

void cycle(const char* path) {
    PlatformLibrary library = platformLoadLibrary(path);
    ASSERT_NE(library, nullptr) << path << ": " << platformLastLoadErrorText();
    auto run = reinterpret_cast<RunOneThread>(platformLookupSymbol(library, "runOneThread"));
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run(), 0);
    platformFreeLibrary(library);
}

// Committed bytes left per cycle; the threads come back to where they were.
double leftPerCycle(const char* path) {
    for (int i = 0; i < kWarmUps; ++i) cycle(path);
    const ProcessResources before = platformProcessResources();
    for (int i = 0; i < kCycles; ++i) cycle(path);
    const ProcessResources after = platformProcessResources();
    EXPECT_EQ(after.threads, before.threads) << path;
    const double perCycle = static_cast<double>(after.memoryBytes - before.memoryBytes) / kCycles;
    std::printf("%s: %d cycles, committed memory %" PRId64 " -> %" PRId64 " bytes (%.1f a cycle)\n", path, kCycles,
                before.memoryBytes, after.memoryBytes, perCycle);
    return perCycle;
}

TEST(UnloadControl, SystemThreadsLeaveNothing) {
    EXPECT_LE(leftPerCycle(ZOCAP_NATIVE_THREAD_CONTROL), static_cast<double>(kMemorySlackBytes) / kCycles);
}

TEST(UnloadControl, PosixThreadsRuntimeLinkedIntoTheLibrary) {
    const double perCycle = leftPerCycle(ZOCAP_POSIX_THREAD_CONTROL);
    RecordProperty("committed_bytes_per_cycle", static_cast<int>(perCycle));
}

}  // namespace
