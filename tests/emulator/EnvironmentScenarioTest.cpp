// ZOCAP_EMULATOR_SCENARIO selects a scenario played from the library's first
// use; without it the emulator plays nothing. Each case is its own process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "ScanCalls.h"

// Loads the scanner library directly, opens a device as the very first call and compares the
// outcome with the environment variable. With a scenario selected the demo scanner must be there
// at once; an unset or empty variable must give no device.
TEST(EmulatorEnvironment, PlaysTheSelectedScenarioFromFirstUseAndNothingOtherwise) {
    const char* selected = std::getenv("ZOCAP_EMULATOR_SCENARIO");
    PlatformLibrary library = platformLoadLibrary("ftrScanAPI.dll");
    ASSERT_NE(nullptr, library) << "ftrScanAPI.dll is not on the library search path";
    ScanCalls scan(library);
    ASSERT_TRUE(scan.complete());

    FtrHandle h = scan.ftrScanOpenDevice();
    if (selected && *selected) {
        ASSERT_NE(nullptr, h) << "the demo attaches a scanner at once";
        char serial[kSerialNumberBufferSize] = {};
        EXPECT_NE(0, scan.ftrScanGetSerialNumber(h, serial));
        EXPECT_STREQ("DEMO0001A", serial);
        scan.ftrScanCloseDevice(h);
    } else {
        EXPECT_EQ(nullptr, h);
    }
    auto scenarioState =
        reinterpret_cast<int32_t (*)(char*, int32_t)>(platformLookupSymbol(library, "emuScenarioState"));
    ASSERT_NE(nullptr, scenarioState);
    // A null buffer of size 0 asks for the number alone: 1 for a loaded scenario, 0 for none.
    EXPECT_EQ(selected && *selected ? 1 : 0, scenarioState(nullptr, 0));
    platformFreeLibrary(library);
}
