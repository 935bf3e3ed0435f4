// The keys of "finger on" that say how a touch lies on the glass: read as
// written or refused with the line, and drawn the same from the same seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "ScanCalls.h"
#include "support/ScannerEmulator.h"

namespace {

// Plays one-touch scenarios and compares the frames they draw byte by byte. frameOf resets the
// emulator, attaches a scanner and places a finger with the given keys, so two calls differ in
// nothing but those keys. Bad keys are tested through play and the scenario state.
class TouchScenario : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(emulator.loaded()) << "ftrScanAPI.dll is not on the library search path";
        ASSERT_TRUE(scan.complete());
    }

    bool play(const std::string& name, const std::string& text) {
        std::string path = ::testing::TempDir() + "zocap-touch-" + name + ".txt";
        std::ofstream(path, std::ios::binary) << text;
        return emulator.emuPlayScenario(path.c_str()) != 0;
    }

    // The frame of the touch "finger on <keys>" on a fresh 320 x 480 scanner.
    std::vector<unsigned char> frameOf(const std::string& keys) {
        std::vector<unsigned char> frame(320 * 480);
        // Without the reset, the device, the finger and the touches of an earlier call would carry
        // over into this frame.
        emulator.emuReset();
        EXPECT_TRUE(play("frame", "at 0 attach width=320 height=480\nat 0 finger on " + keys + "\n")) << keys;
        FtrHandle h = scan.ftrScanOpenDevice();
        EXPECT_NE(nullptr, h);
        EXPECT_NE(0, scan.ftrScanGetFrame(h, frame.data(), nullptr)) << keys;
        scan.ftrScanCloseDevice(h);
        return frame;
    }

    ScannerEmulator emulator;
    ScanCalls scan{emulator.library()};
};

TEST_F(TouchScenario, SameSeedAndKeysDrawTheSamePrint) {
    std::vector<unsigned char> dry = frameOf("seed=42 dryness=50");
    EXPECT_EQ(dry, frameOf("seed=42 dryness=50"));
    EXPECT_NE(dry, frameOf("seed=42")) << "dryness changes the print";
    EXPECT_NE(dry, frameOf("seed=43 dryness=50")) << "the seed draws another finger";
    EXPECT_EQ(frameOf("seed=42"), frameOf("seed=42")) << "a given seed does not depend on the touch count";
    std::vector<unsigned char> everything =
        frameOf("seed=9 dryness=20 wetness=20 pressure=60 offset=-30,40 area=70 rotation=-15 blur=5 noise=20");
    // One zero byte anywhere fails the test, even with every distortion key set together, so dark
    // parts of a real print must stay above 0.
    EXPECT_EQ(everything.end(), std::find(everything.begin(), everything.end(), 0))
        << "an all-zero pixel belongs to a fake finger's image only";
}

TEST_F(TouchScenario, BadKeysAreRefusedWithTheirLine) {
    const char* const badLines[] = {
        "finger on dryness=101",
        "finger on wetness=-1",
        "finger on pressure=x",
        "finger on area=100.0",
        "finger on offset=5",
        "finger on offset=1,2,3",
        "finger on rotation=181",
        "finger on blur=61",
        "finger on noise=",
        "finger on seed=-1",
        "finger on seed=18446744073709551616",
        "finger on colour=red",
        "finger on dryness",
        "finger off dryness=5",
        "finger fake noise=5",
    };
    for (const char* bad : badLines) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(play("bad", std::string("at 0 attach\nat 10 ") + bad + "\n"));
        char why[200] = {};
        EXPECT_EQ(-1, emulator.emuScenarioState(why, sizeof why));
        EXPECT_NE(nullptr, std::strstr(why, ", line 2: ")) << why;
    }
    EXPECT_TRUE(
        play("good", "at 0 attach\nat 10 finger on seed=18446744073709551615 offset=-4096,4096 rotation=-180\n"));
}

}  // namespace
