// A variant of the emulator lacks exactly the entry point it is named after.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "support/ScannerEmulator.h"

TEST(EmulatorVariant, LacksExactlyItsEntryPoint) {
    const char* missing = std::getenv("ZOCAP_MISSING_ENTRY_POINT");
    ASSERT_NE(nullptr, missing);
    ScannerEmulator emulator;
    ASSERT_TRUE(emulator.loaded()) << "ftrScanAPI.dll is not on the library search path";
    EXPECT_NE(nullptr, emulator.emuAttach) << "the control exports stay";

    int absent = 0;
#define CHECK_ENTRY_POINT(result, name, params, args)                              \
    {                                                                              \
        bool present = platformLookupSymbol(emulator.library(), #name) != nullptr; \
        absent += present ? 0 : 1;                                                 \
        EXPECT_EQ(std::strcmp(#name, missing) != 0, present) << #name;             \
    }
    FTR_SCAN_ENTRY_POINTS(CHECK_ENTRY_POINT)
#undef CHECK_ENTRY_POINT
    EXPECT_EQ(1, absent);
}
