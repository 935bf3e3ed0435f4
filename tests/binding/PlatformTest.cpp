// The operating system layer's contract.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/platform.h"

namespace {

TEST(Platform, LoadsByFileNameAndLooksUpSymbols) {
    EXPECT_EQ(platformLoadLibrary("no-such-library.dll"), nullptr);
    EXPECT_NE(platformLastLoadErrorText(), "") << "the system says why";
    EXPECT_EQ(platformLoadLibrary(nullptr), nullptr);
    PlatformLibrary library = platformLoadLibrary("ftrScanAPI.dll");
    ASSERT_NE(library, nullptr) << "the emulator is on the library search path";
    uint64_t lookups = platformSymbolLookupCount();
    EXPECT_NE(platformLookupSymbol(library, "ftrScanOpenDevice"), nullptr);
    EXPECT_EQ(platformLookupSymbol(library, "ftrScanNoSuchEntry"), nullptr);
    EXPECT_EQ(platformSymbolLookupCount() - lookups, 2u);
    PlatformLibrary again = platformLoadLibrary("ftrScanAPI.dll");
    EXPECT_EQ(again, library) << "a second load by name reaches the loaded copy";
    platformFreeLibrary(again);
    platformFreeLibrary(library);
    platformFreeLibrary(nullptr);
}

// Windows tick counts advance in steps of up to about 16 ms.
TEST(Platform, SleepLastsAtLeastItsTimeAndTheTickClockFollows) {
    const auto started = std::chrono::steady_clock::now();
    const uint32_t startTick = platformTickCount();
    platformSleep(60);
    const uint32_t ticks = platformTickCount() - startTick;
    const auto elapsed = std::chrono::steady_clock::now() - started;
    EXPECT_GE(elapsed, std::chrono::milliseconds(59));
    EXPECT_GE(ticks, 60u - 17u);
}

// Starting and joining a thread are system calls that may themselves set the
// caller's code, so the codes are compared while both threads are running.
TEST(Platform, LastErrorBelongsToTheCallingThread) {
    std::atomic<int> step{0};
    uint32_t seenElsewhere = 1;
    std::thread other([&] {
        while (step.load() != 1) {
        }
        platformSetLastError(2);
        seenElsewhere = platformLastError();
        step.store(2);
    });
    platformSetLastError(31);
    step.store(1);
    while (step.load() != 2) {
    }
    const uint32_t seenHere = platformLastError();
    other.join();
    EXPECT_EQ(seenElsewhere, 2u);
    EXPECT_EQ(seenHere, 31u);
    platformSetLastError(0);
    EXPECT_EQ(platformLastError(), 0u);
}

}  // namespace

namespace {
int32_t answerArgument(void* argument) { return *static_cast<int32_t*>(argument); }

TEST(Platform, AThreadRunsItsMainAndJoiningGivesItsResult) {
    int32_t value = 42;
    PlatformThread thread = platformStartThread(answerArgument, &value);
    ASSERT_NE(thread, nullptr);
    EXPECT_FALSE(platformIsCurrentThread(thread));
    EXPECT_EQ(platformJoinThread(thread), 42);
}

// A stop signal's wait is the loop's pause: never shorter than asked unless
// raised, and ended at once by a raise from another thread or one made
// before the wait began.
TEST(Platform, StopSignalWaitsItsTimeUnlessRaised) {
    PlatformStopSignal signal = platformCreateStopSignal();
    ASSERT_NE(signal, nullptr);
    auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(platformWaitStopSignal(signal, 120));
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(120));

    std::thread raiser([signal] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        platformRaiseStopSignal(signal);
    });
    started = std::chrono::steady_clock::now();
    EXPECT_TRUE(platformWaitStopSignal(signal, 60000));
    raiser.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30)) << "the raise ended the wait";
    EXPECT_TRUE(platformWaitStopSignal(signal, 60000)) << "a raised signal stays raised";

    platformLowerStopSignal(signal);
    started = std::chrono::steady_clock::now();
    EXPECT_FALSE(platformWaitStopSignal(signal, 30));
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(30));
    platformDestroyStopSignal(signal);
}
}  // namespace
