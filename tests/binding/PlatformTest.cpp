// The operating system layer's contract.
#include <gtest/gtest.h>

#include <thread>

#include "platform/platform.h"

namespace {

TEST(Platform, LoadsByFileNameAndLooksUpSymbols) {
    EXPECT_EQ(platformLoadLibrary("no-such-library.dll"), nullptr);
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

TEST(Platform, SleepLastsAtLeastItsTimeOnTheTickClock) {
    uint32_t start = platformTickCount();
    platformSleep(60);
    uint32_t elapsed = platformTickCount() - start;
    EXPECT_GE(elapsed, 50u) << "tick clocks may be coarse by a few ms";
}

TEST(Platform, LastErrorBelongsToTheCallingThread) {
    platformSetLastError(31);
    uint32_t seenElsewhere = 1;
    std::thread other([&] {
        platformSetLastError(2);
        seenElsewhere = platformLastError();
    });
    other.join();
    EXPECT_EQ(seenElsewhere, 2u);
    EXPECT_EQ(platformLastError(), 31u);
    platformSetLastError(0);
    EXPECT_EQ(platformLastError(), 0u);
}

}  // namespace
