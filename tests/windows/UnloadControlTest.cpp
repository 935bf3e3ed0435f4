// What a library leaves at each load, call and unload when it does nothing
// but start and join one thread, or use the C++ runtime: nothing with the
// system's threads, and what the POSIX threads runtime and the C++ runtime
// linked into it keep (reported for the integration notes, since it is not
// ours to fix).
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>

#include "platform/platform.h"
#include "platform/process_resources.h"

namespace {

constexpr int kCycles = 100;
constexpr int kWarmUps = 3;
constexpr int64_t kMemorySlackBytes = 96 * 1024;
constexpr int64_t kHandleSlack = 8;

typedef int (*RunOnce)();

void cycle(const char* path) {
    PlatformLibrary library = platformLoadLibrary(path);
    ASSERT_NE(library, nullptr) << path << ": " << platformLastLoadErrorText();
    auto run = reinterpret_cast<RunOnce>(platformLookupSymbol(library, "runOnce"));
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run(), 0);
    platformFreeLibrary(library);
}

struct Left {
    int64_t memoryBytes;
    int64_t handles;  // 0 where the system reports none
};

// What the cycles left in all; the threads come back to where they were.
Left leftByCycles(const char* path) {
    for (int i = 0; i < kWarmUps; ++i) cycle(path);
    const ProcessResources before = platformProcessResources();
    for (int i = 0; i < kCycles; ++i) cycle(path);
    const ProcessResources after = platformProcessResources();
    EXPECT_EQ(after.threads, before.threads) << path;
    const Left left{after.memoryBytes - before.memoryBytes,
                    before.handles >= 0 && after.handles >= 0 ? after.handles - before.handles : 0};
    std::printf("%s: %d cycles, committed memory %" PRId64 " -> %" PRId64 " bytes (%.1f a cycle), handles %" PRId64
                " -> %" PRId64 "\n",
                path, kCycles, before.memoryBytes, after.memoryBytes, static_cast<double>(left.memoryBytes) / kCycles,
                before.handles, after.handles);
    return left;
}

TEST(UnloadControl, SystemThreadsLeaveNothing) {
    const Left left = leftByCycles(ZOCAP_NATIVE_THREAD_CONTROL);
    EXPECT_LE(left.memoryBytes, kMemorySlackBytes);
    EXPECT_LE(left.handles, kHandleSlack);
}

TEST(UnloadControl, PosixThreadsRuntimeLinkedIntoTheLibrary) { leftByCycles(ZOCAP_POSIX_THREAD_CONTROL); }

TEST(UnloadControl, CxxRuntimeLinkedIntoTheLibrary) { leftByCycles(ZOCAP_CXX_RUNTIME_CONTROL); }

}  // namespace
