// Scenario files: parsing, refusal of bad files and the lazily applied timeline.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ScanCalls.h"
#include "support/Eventually.h"
#include "support/ScannerEmulator.h"

namespace {

// Writes small scenario files to the temporary directory, has the emulator play them and watches
// the effect through the scanner's entry points. A file is taken whole or refused whole, and the
// scenario state tells which, with a reason. Steps that are due take effect when a call comes in,
// so tests either use time 0 or keep calling until a step shows. Times are in milliseconds, and a
// step set an hour ahead stands for one that must not happen during the test.
class Scenario : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(emulator.loaded()) << "ftrScanAPI.dll is not on the library search path";
        ASSERT_TRUE(scan.complete());
    }

    static std::string write(const std::string& name, const std::string& text) {
        std::string path = ::testing::TempDir() + "zocap-emulator-" + name + ".txt";
        // Binary mode keeps the line ends as the test wrote them. The temporary stream closes at
        // the end of this statement, so the file is complete before it is played.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    bool play(const std::string& name, const std::string& text) {
        return emulator.emuPlayScenario(write(name, text).c_str()) != 0;
    }

    std::string serialOf(FtrHandle h) {
        char serial[kSerialNumberBufferSize] = {};
        EXPECT_NE(0, scan.ftrScanGetSerialNumber(h, serial));
        // Stops at the first zero byte or at the end of the buffer, so a serial that fills the
        // buffer without a terminator is not read past its end.
        return std::string(serial, std::find(serial, serial + sizeof serial, '\0'));
    }

    ScannerEmulator emulator;
    ScanCalls scan{emulator.library()};
    unsigned char area[kFingerPresenceAreaSize] = {};
};

TEST_F(Scenario, GoodFileIsPlayedAndItsDueStepsApplyAtOnce) {
    ASSERT_TRUE(play("good",
                     "# a scanner with everything given\n"
                     "\n"
                     "at 0 attach compatibility=13 serial=ABC width=100 height=50 firmware=2.3.4.5 hardware=1.0 "
                     "property3=7 loss=2   # trailing comment\r\n"
                     "after 0 finger fake\n"
                     "at 3600000 detach\n"));
    FtrHandle h = scan.ftrScanOpenDevice();
    ASSERT_NE(nullptr, h);
    ScanDeviceInfo info{9, 0, {}};
    EXPECT_NE(0, scan.ftrScanGetDeviceInfo(h, &info));
    EXPECT_EQ(13, info.compatibility);
    EXPECT_EQ("ABC", serialOf(h));
    ScanImageSize size{};
    EXPECT_NE(0, scan.ftrScanGetImageSize(h, &size));
    EXPECT_EQ(100, size.width);
    EXPECT_EQ(50, size.height);
    // The file gives no image size; it follows from the width and height, 100 x 50 = 5000.
    EXPECT_EQ(5000, size.imageSize);
    ScanVersionInfo version{};
    EXPECT_NE(0, scan.ftrScanGetVersion(h, &version));
    EXPECT_EQ(5, version.firmware.fourth);
    EXPECT_EQ(0, version.hardware.minor);
    // A version may be given in part: hardware=1.0 sets two numbers and marks the third as absent.
    EXPECT_EQ(kScanVersionAbsent, version.hardware.third);
    uint32_t property = 0;
    EXPECT_NE(0, scan.ftrScanGetProperty(h, kScanCaptureProperty, &property));
    EXPECT_EQ(7u, property);

    std::vector<unsigned char> frame(5000, 0);
    EXPECT_EQ(0, scan.ftrScanGetFrame(h, frame.data(), nullptr));
    EXPECT_EQ(kScanErrorFakeFinger, scan.ftrScanGetLastError());
    EXPECT_NE(0, scan.ftrScanIsFingerPresent(h, area)) << "the detach an hour on is not due";

    emulator.emuDetach();
    EXPECT_EQ(0, scan.ftrScanIsFingerPresent(h, area));
    // The code comes from loss=2 on the attach line, also when the device is detached by a control
    // call and not by the file.
    EXPECT_EQ(2u, platformLastError());
}

TEST_F(Scenario, FileWithABadLineIsRefusedWholeAndChangesNothing) {
    // Several lines sit just outside a limit: 256 for the compatibility, one or five version
    // numbers, and a serial of 51 characters for a 50-byte field. The last entry is two lines
    // whose times run backwards.
    const char* const badLines[] = {
        "at -5 detach",
        "at 10 jump",
        "attach",
        "at ten detach",
        "at 10 detach now",
        "at 10 finger sideways",
        "at 10 attach width=abc",
        "at 10 attach colour=red",
        "at 10 attach compatibility=256",
        "at 10 attach firmware=1",
        "at 10 attach firmware=1.2.3.4.5",
        "at 10 attach loss=5",
        "at 10 attach serial=012345678901234567890123456789012345678901234567890",
        "at 10 fail ftrScanNoSuchCall 3",
        "at 10 fail ftrScanGetFrame -2",
        "at 20 detach\nat 10 detach",
    };
    int index = 0;
    for (const char* bad : badLines) {
        SCOPED_TRACE(bad);
        // A good attach precedes each bad line. Were the file applied line by line, that attach
        // would take effect and the open below would find a device.
        EXPECT_FALSE(play("bad" + std::to_string(index++), std::string("at 0 attach\n") + bad + "\n"));
        EXPECT_EQ(nullptr, scan.ftrScanOpenDevice()) << "nothing of a refused file is played";
        char why[200] = {};
        EXPECT_EQ(-1, emulator.emuScenarioState(why, sizeof why));
        EXPECT_NE(nullptr, std::strstr(why, ", line ")) << why;
    }
    EXPECT_EQ(0, emulator.emuPlayScenario((::testing::TempDir() + "zocap-emulator-missing.txt").c_str()));
    char why[200] = {};
    EXPECT_EQ(-1, emulator.emuScenarioState(why, sizeof why));
    EXPECT_NE(nullptr, std::strstr(why, "zocap-emulator-missing.txt: cannot be read")) << why;
}

// What a host asks before waiting on a scenario: loaded, none, or why not.
TEST_F(Scenario, StateTellsWhetherTheLastSelectedScenarioLoaded) {
    EXPECT_EQ(0, emulator.emuScenarioState(nullptr, 0)) << "nothing selected yet";
    ASSERT_FALSE(play("state-bad", "at 0 attach\nat 5 fnger on\n"));
    // Too short for the whole message and filled with x beforehand, so a length of 23 proves both
    // the cut and the terminator in the last byte.
    char why[24];
    std::memset(why, 'x', sizeof why);
    EXPECT_EQ(-1, emulator.emuScenarioState(why, sizeof why));
    EXPECT_EQ(sizeof why - 1, std::strlen(why)) << "cut to the buffer, terminated";
    EXPECT_EQ(0, std::strncmp(why, "scenario ", 9)) << why;
    ASSERT_TRUE(play("state-good", "at 0 attach\n"));
    EXPECT_EQ(1, emulator.emuScenarioState(why, sizeof why));
    EXPECT_STREQ("", why);
    emulator.emuStopScenario();
    EXPECT_EQ(1, emulator.emuScenarioState(nullptr, 0)) << "it was loaded";
    emulator.emuReset();
    EXPECT_EQ(0, emulator.emuScenarioState(nullptr, 0));
}

TEST_F(Scenario, TimelineIsAppliedAsTimePassesAtTheNextCall) {
    ASSERT_TRUE(play("timeline",
                     "at 0 attach serial=TIMED\n"
                     "at 0 fail ftrScanGetSerialNumber 1\n"
                     "at 100 finger on\n"
                     "after 3600000 detach\n"));
    FtrHandle h = scan.ftrScanOpenDevice();
    ASSERT_NE(nullptr, h);
    char serial[kSerialNumberBufferSize] = {};
    EXPECT_EQ(0, scan.ftrScanGetSerialNumber(h, serial)) << "the failure step applies once";
    EXPECT_EQ("TIMED", serialOf(h));

    EXPECT_TRUE(eventually([&] { return scan.ftrScanIsFingerPresent(h, area) != 0; }));
    ScanImageSize size{};
    EXPECT_NE(0, scan.ftrScanGetImageSize(h, &size)) << "the device is still attached";
}

// A replay tells the emulator as each host step begins: a step after one
// waits for it, however long past its time, and keeps its distance from it
// (to the log's millisecond); alone, the emulator keeps the steps' times.
TEST_F(Scenario, AStepAfterAHostStepWaitsUntilTheReplayBeginsItThenKeepsItsDistance) {
    const std::string text =
        "at 0 attach serial=HOST\n"
        "at 0 host h1 stopCapture sensor=FutrHOST\n"
        "at 0 finger on\n"
        "at 1000 finger off\n";
    emulator.emuAwaitHostSteps(1);
    ASSERT_TRUE(play("await", text));
    FtrHandle h = scan.ftrScanOpenDevice();
    ASSERT_NE(nullptr, h) << "the attach comes before the host step";
    EXPECT_EQ(0, scan.ftrScanIsFingerPresent(h, area)) << "its time has come, but the host step has not begun";
    const auto begun = std::chrono::steady_clock::now();
    emulator.emuHostStepBegun(2);
    EXPECT_NE(0, scan.ftrScanIsFingerPresent(h, area)) << "due with the host step";
    EXPECT_TRUE(eventually([&] { return scan.ftrScanIsFingerPresent(h, area) == 0; }));
    EXPECT_GE(std::chrono::steady_clock::now() - begun, std::chrono::milliseconds(990))
        << "1000 ms after the host step began, to the log's and the clock's millisecond";
    scan.ftrScanCloseDevice(h);

    emulator.emuReset();
    ASSERT_TRUE(play("alone", text));
    h = scan.ftrScanOpenDevice();
    ASSERT_NE(nullptr, h);
    EXPECT_NE(0, scan.ftrScanIsFingerPresent(h, area)) << "no replay awaits the host step";
    scan.ftrScanCloseDevice(h);
}

// A host step the replay never begins (its callback never came) holds the
// steps after it back for ten seconds past its time, no longer.
TEST_F(Scenario, AHostStepNeverBegunHoldsTheStepsAfterItForTenSecondsAtMost) {
    emulator.emuAwaitHostSteps(1);
    ASSERT_TRUE(play("patience",
                     "at 0 attach serial=HOST\n"
                     "at 0 host callback stopCapture on=image:1 sensor=FutrHOST\n"
                     "at 0 finger on\n"));
    FtrHandle h = scan.ftrScanOpenDevice();
    ASSERT_NE(nullptr, h);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(0, scan.ftrScanIsFingerPresent(h, area));
    EXPECT_TRUE(eventually([&] { return scan.ftrScanIsFingerPresent(h, area) != 0; }, std::chrono::seconds(20)));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(9900));
    scan.ftrScanCloseDevice(h);
}

TEST_F(Scenario, BuiltInDemoIsTheExampleFile) {
    ASSERT_NE(0, emulator.emuPlayScenario(nullptr));
    FtrHandle builtIn = scan.ftrScanOpenDevice();
    ASSERT_NE(nullptr, builtIn);
    EXPECT_EQ("DEMO0001A", serialOf(builtIn));

    // Takes away the built-in demo's device and open handle, so the second open can only find the
    // scanner that the file attaches.
    emulator.emuReset();
    ASSERT_NE(0, emulator.emuPlayScenario(ZOCAP_DEMO_SCENARIO_FILE));
    FtrHandle fromFile = scan.ftrScanOpenDevice();
    ASSERT_NE(nullptr, fromFile);
    EXPECT_EQ("DEMO0001A", serialOf(fromFile));
}

}  // namespace
