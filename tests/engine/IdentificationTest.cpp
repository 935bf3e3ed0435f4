// How an attached scanner is named and described: the sensor id carried by
// the plugged event, the serial number and the version string.
#include "EngineFixture.h"

namespace {
// Marks an absent version part. The table expects absent third and fourth parts to be left out, so
// {2, 0, X, 7} gives 2.0.7, while the first two are printed regardless: four absent parts give
// 65535.65535.
constexpr uint16_t X = kScanVersionAbsent;

// The fields up to hardware describe the emulated scanner; those from sensorId on are what the
// host must get back.
struct IdentificationCase {
    const char* name;
    uint8_t compatibility;
    std::string serial;  // the bytes the library writes
    // False makes the emulator fail the serial number call, whatever serial holds.
    bool serialReadable;
    ScanVersionNumber firmware;
    ScanVersionNumber hardware;
    std::string sensorId;
    int32_t serialResult;
    std::string serialNumber;
    std::string version;
};

// These codes get a fixed sensor id in the table, so their NEVERREAD serials must not appear in
// any result.
bool takesFixedSuffix(uint8_t compatibility) {
    return compatibility == 4 || compatibility == 11 || compatibility == 13;
}

// 8 + 42 = 50 characters with no zero byte among them, so the expected serial is cut to 49 to
// leave room for the terminator.
const std::string kFiftyBytes = "ABCDEFGH" + std::string(42, 'z');

const IdentificationCase kCases[] = {
    {"Code4",
     4,
     "NEVERREAD1",
     true,
     {1, 2, X, X},
     {3, 4, 5, X},
     "Futr80",
     CAP_ERR_NOT_SUPPORTED,
     "",
     "FIRMWARE=1.2&HARDWARE=3.4.5&DEVICE=FS80"},
    {"Code11",
     11,
     "NEVERREAD2",
     true,
     {2, 0, X, 7},
     {1, 1, X, X},
     "Futr80",
     CAP_ERR_NOT_SUPPORTED,
     "",
     "FIRMWARE=2.0.7&HARDWARE=1.1&DEVICE=FS80"},
    {"Code13",
     13,
     "NEVERREAD3",
     true,
     {1, 2, 3, 4},
     {5, 6, 7, 8},
     "Futr80H",
     CAP_ERR_NOT_SUPPORTED,
     "",
     "FIRMWARE=1.2.3.4&HARDWARE=5.6.7.8&DEVICE=FS80H"},
    {"Code5SerialOfElevenCharacters",
     5,
     "12345678ABC",
     true,
     {1, 2, X, X},
     {3, 4, 5, X},
     "Futr12345678",
     CAP_OK,
     "12345678ABC",
     "FIRMWARE=1.2&HARDWARE=3.4.5&DEVICE=FS88"},
    {"Code6SerialOfFiveCharacters",
     6,
     "AB123",
     true,
     {10, 20, 30, X},
     {0, 0, X, 9},
     "FutrAB123",
     CAP_OK,
     "AB123",
     "FIRMWARE=10.20.30&HARDWARE=0.0.9&DEVICE=FS90"},
    {"Code7SerialUnreadable",
     7,
     "UNREADABLE",
     false,
     {1, 0, X, X},
     {1, 0, X, X},
     "Futronic",
     CAP_ERR_NOT_SUPPORTED,
     "",
     "FIRMWARE=1.0&HARDWARE=1.0&DEVICE=FS50"},
    {"Code8",
     8,
     "SER00008",
     true,
     {1, 1, X, X},
     {1, 1, X, X},
     "FutrSER00008",
     CAP_OK,
     "SER00008",
     "FIRMWARE=1.1&HARDWARE=1.1&DEVICE=FS60"},
    {"Code9",
     9,
     "SER00009",
     true,
     {1, 1, X, X},
     {1, 1, X, X},
     "FutrSER00009",
     CAP_OK,
     "SER00009",
     "FIRMWARE=1.1&HARDWARE=1.1&DEVICE=FS25"},
    {"Code10HasNoModel",
     10,
     "SER00010",
     true,
     {X, X, X, X},
     {65534, 10, 100, X},
     "FutrSER00010",
     CAP_OK,
     "SER00010",
     "FIRMWARE=65535.65535&HARDWARE=65534.10.100&DEVICE=----"},
    {"Code12",
     12,
     "SER00012",
     true,
     {1, 1, X, X},
     {1, 1, X, X},
     "FutrSER00012",
     CAP_OK,
     "SER00012",
     "FIRMWARE=1.1&HARDWARE=1.1&DEVICE=FS90"},
    {"Code210",
     210,
     "SER00210",
     true,
     {1, 1, X, X},
     {1, 1, X, X},
     "FutrSER00210",
     CAP_OK,
     "SER00210",
     "FIRMWARE=1.1&HARDWARE=1.1&DEVICE=FS98"},
    {"Code14Unknown",
     14,
     "SER00014",
     true,
     {1, 1, X, X},
     {1, 1, X, X},
     "FutrSER00014",
     CAP_OK,
     "SER00014",
     "FIRMWARE=1.1&HARDWARE=1.1&DEVICE=----"},
    // A library filling all 50 bytes must not leave the string unterminated.
    {"SerialOfFiftyNonZeroBytes",
     5,
     kFiftyBytes,
     true,
     {1, 2, X, X},
     {3, 4, X, X},
     "FutrABCDEFGH",
     CAP_OK,
     kFiftyBytes.substr(0, 49),
     "FIRMWARE=1.2&HARDWARE=3.4&DEVICE=FS88"},
};

class IdentificationTest : public EngineTest, public ::testing::WithParamInterface<IdentificationCase> {};

TEST_P(IdentificationTest, PluggedEventNamesTheScannerByItsRule) {
    const IdentificationCase& c = GetParam();
    EmuDevice device = makeDevice(c.compatibility, c.serial);
    // The device and the failing call are set up before bringUp, since identification reads them
    // before the plugged event.
    device.firmware = c.firmware;
    device.hardware = c.hardware;
    if (!c.serialReadable) emu.emuFailCall("ftrScanGetSerialNumber", -1);
    ASSERT_TRUE(bringUp(device));

    EXPECT_EQ(sensorId, c.sensorId);
    const TextResult serial = serialNumber(sensorId);
    EXPECT_EQ(serial.result, c.serialResult);
    EXPECT_EQ(serial.text, c.serialNumber);
    const TextResult version = versionInfo(sensorId);
    EXPECT_EQ(version.result, CAP_OK);
    EXPECT_EQ(version.text, c.version);
    if (takesFixedSuffix(c.compatibility)) {
        // Counts the call itself, because a serial that was read and then discarded would leave
        // the same id.
        EXPECT_EQ(emu.emuCallCount("ftrScanGetSerialNumber"), 0) << "no serial number is read";
    }

    // Once identified the device idles: one plugged event and nothing else.
    ASSERT_TRUE(waitForMoreCalls("ftrScanIsFingerPresent", 2));
    // Taken after two further finger checks, which gives an unwanted extra event time to arrive.
    const Records records = timeline.snapshot();
    // Fatal, because the lines below index the first record.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].channel, Channel::Status);
    EXPECT_EQ(records[0].event, CAP_EVENT_SENSOR_PLUGGED);
}

INSTANTIATE_TEST_SUITE_P(Rules, IdentificationTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<IdentificationCase>& info) {
                             // GoogleTest builds the test name from this, so each case name must
                             // be unique and made of letters and digits.
                             return std::string(info.param.name);
                         });
}  // namespace
