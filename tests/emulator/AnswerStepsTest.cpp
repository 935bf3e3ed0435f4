// The scenario steps that give the answers a trace shows: failures with
// their codes and by call count, the codes of ordinary refusals, records
// that change, recorded frames, and bad settings refused by line.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ScanCalls.h"
#include "imaging/PngCodec.h"
#include "support/Eventually.h"
#include "support/ScannerEmulator.h"

namespace {

class AnswerSteps : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(emulator.loaded()) << "ftrScanAPI.dll is not on the library search path";
        ASSERT_TRUE(scan.complete());
        // Reset before and after each test, so that no attached device or running scenario carries
        // over.
        emulator.emuReset();
    }
    void TearDown() override { emulator.emuReset(); }

    std::string write(const std::string& name, const std::string& text) {
        std::filesystem::create_directories(folder);
        const std::string path = folder + "/" + name + ".scenario";
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before its path is used. Binary mode keeps the line ends as given.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Gives false when the scenario is refused; problem() then holds the reason.
    bool play(const std::string& name, const std::string& text) {
        return emulator.emuPlayScenario(write(name, text).c_str()) != 0;
    }

    std::string problem() {
        char message[256] = {};
        emulator.emuScenarioState(message, sizeof message);
        return message;
    }

    // The frame read's answer, the system error it left and the library's last error.
    struct Answer {
        int32_t result;
        uint32_t system;
        uint32_t scanner;
    };
    // The buffer is allocated before the system error is cleared, so the allocation cannot disturb
    // it. The error is read straight after the frame call, before another library call could
    // change it.
    Answer readFrame(FtrHandle h) {
        std::vector<unsigned char> frame(1 << 20);
        platformSetLastError(0);
        const int32_t result = scan.ftrScanGetFrame(h, frame.data(), nullptr);
        const uint32_t system = platformLastError();
        return Answer{result, system, scan.ftrScanGetLastError()};
    }

    const std::string folder = ::testing::TempDir() + "zocap-answer-steps";
    // Must stay declared before scan, which is initialized from its library.
    ScannerEmulator emulator;
    ScanCalls scan{emulator.library()};
};

TEST_F(AnswerSteps, FailureCountedInCallsStrikesThoseCallsWithItsCodes) {
    ASSERT_TRUE(
        play("counted", "at 0 attach\nat 0 finger on\nat 0 fail ftrScanGetFrame 2 skip=1 system=77 scanner=0x99\n"));
    FtrHandle h = scan.ftrScanOpenDevice();
    ASSERT_NE(h, nullptr);
    const Answer expected[] = {{1, 0, 0}, {0, 77, 0x99}, {0, 77, 0x99}, {1, 0, 0}};
    for (const Answer& each : expected) {
        const Answer got = readFrame(h);
        EXPECT_EQ(got.result, each.result);
        if (each.result == 0) {
            EXPECT_EQ(got.system, each.system);
            EXPECT_EQ(got.scanner, each.scanner);
        }
    }
    // A failure with no scanner error still leaves its system error.
    ASSERT_TRUE(play("no-scanner-error", "at 0 fail ftrScanGetImageSize 1 system=55 scanner=0\n"));
    ScanImageSize size{};
    platformSetLastError(0);
    EXPECT_EQ(scan.ftrScanGetImageSize(h, &size), 0);
    EXPECT_EQ(platformLastError(), 55u);
    EXPECT_EQ(scan.ftrScanGetLastError(), 0u);
}

// As a library built without the entry point leaves its caller: 0, both
// error codes as they were, no call counted; the other entry points answer.
TEST_F(AnswerSteps, LackStepMakesTheLibraryAnswerAsOneWithoutTheEntryPoint) {
    ASSERT_TRUE(play("lack", "at 0 attach\nat 0 lack ftrScanGetVersion\n"));
    FtrHandle h = scan.ftrScanOpenDevice();
    ASSERT_NE(h, nullptr);
    ScanImageSize size{};
    ASSERT_NE(scan.ftrScanGetImageSize(h, &size), 0);
    const Answer frame = readFrame(h);
    platformSetLastError(4242);
    ScanVersionInfo version{};
    version.structSize = sizeof version;
    EXPECT_EQ(scan.ftrScanGetVersion(h, &version), 0);
    EXPECT_EQ(platformLastError(), 4242u);
    EXPECT_EQ(scan.ftrScanGetLastError(), frame.scanner);
    EXPECT_EQ(version.hardware.major, 0u) << "the record is left as the caller gave it";
    EXPECT_EQ(emulator.emuCallCount("ftrScanGetVersion"), 0);
    EXPECT_EQ(emulator.emuLacks("ftrScanGetVersion"), 1);
    EXPECT_EQ(emulator.emuLacks("ftrScanGetImageSize"), 0);
    EXPECT_FALSE(play("bad-lack", "at 0 lack ftrScanSelfDestruct\n"));
    EXPECT_NE(problem().find("lack takes one entry point name"), std::string::npos) << problem();
}

TEST_F(AnswerSteps, ErrorsStepSetsTheCodesOfNoScannerAndNoFinger) {
    ASSERT_TRUE(play("codes", "at 0 errors nodevice=1000 nofinger=40 nofinger-scanner=64\n"));
    platformSetLastError(0);
    // The scenario attaches nothing, so the open fails with the nodevice code. The device is
    // attached by hand afterwards to reach the nofinger codes.
    EXPECT_EQ(scan.ftrScanOpenDevice(), nullptr);
    EXPECT_EQ(platformLastError(), 1000u);
    const EmuDevice device = emulator.defaultDevice();
    emulator.emuAttach(&device);
    FtrHandle h = scan.ftrScanOpenDevice();
    ASSERT_NE(h, nullptr);
    unsigned char area[kFingerPresenceAreaSize] = {};
    EXPECT_EQ(scan.ftrScanIsFingerPresent(h, area), 0);
    EXPECT_EQ(platformLastError(), 40u);
    // A frame read with no finger reports both codes, 40 as the system error and 64 as the
    // library's own.
    const Answer frame = readFrame(h);
    EXPECT_EQ(frame.result, 0);
    EXPECT_EQ(frame.system, 40u);
    EXPECT_EQ(frame.scanner, 64u);
}

TEST_F(AnswerSteps, SetStepChangesTheRecordOfAnOpenScanner) {
    ASSERT_TRUE(play("set", "at 0 attach property3=17\nat 300 set property3=23\n"));
    FtrHandle h = scan.ftrScanOpenDevice();
    ASSERT_NE(h, nullptr);
    uint32_t value = 0;
    ASSERT_NE(scan.ftrScanGetProperty(h, kScanCaptureProperty, &value), 0);
    EXPECT_EQ(value, 17u);
    const bool changed =
        eventually([&] { return scan.ftrScanGetProperty(h, kScanCaptureProperty, &value) != 0 && value == 23u; });
    EXPECT_TRUE(changed) << "the last value read is " << value;
}

TEST_F(AnswerSteps, RecordedFrameIsWhatARealFingerGives) {
    GreyImage image;
    image.width = 3;
    image.height = 2;
    image.xResolution = image.yResolution = 500;
    image.pixels = {10, 20, 30, 40, 50, 60};
    std::vector<unsigned char> png;
    std::string error;
    ASSERT_TRUE(encodeGreyPng(image, png, error)) << error;
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/frame one#.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    // The scanner's frames are larger than the recording: the rest is white.
    ASSERT_TRUE(play("frame", "at 0 attach width=4 height=3\nat 0 finger on image=frame%20one%23.png\n")) << problem();
    FtrHandle h = scan.ftrScanOpenDevice();
    ASSERT_NE(h, nullptr);
    std::vector<unsigned char> frame(12, 0);
    ASSERT_NE(scan.ftrScanGetFrame(h, frame.data(), nullptr), 0);
    EXPECT_EQ(frame, (std::vector<unsigned char>{10, 20, 30, 255, 40, 50, 60, 255, 255, 255, 255, 255}));
}

TEST_F(AnswerSteps, BadSettingIsRefusedWithItsLine) {
    // Each reason is only a part of the expected message. The system value 4294967296 is one more
    // than 32 bits can hold, and serial-hex=4 has an odd number of digits.
    const struct {
        const char* step;
        const char* reason;
    } cases[] = {
        {"at 0 fail ftrScanGetFrame 1 skip=-1", "bad fail setting 'skip=-1'"},
        {"at 0 fail ftrScanGetFrame 1 bogus=1", "bad fail setting 'bogus=1'"},
        {"at 0 fail ftrScanGetFrame 1 system=4294967296", "bad fail setting"},
        {"at 0 errors", "errors takes"},
        {"at 0 errors nodevice=x", "bad errors setting 'nodevice=x'"},
        {"at 0 set", "set takes one or more keys of attach"},
        {"at 0 set colour=red", "bad set setting 'colour=red'"},
        {"at 0 attach serial-hex=4", "bad attach setting 'serial-hex=4'"},
        {"at 0 finger fake image=a.png", "only a real finger takes image"},
        {"at 0 finger on image=%zz", "finger on takes image=<file>"},
        {"at 0 finger on image=absent.png", "cannot read the frame"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(play("bad", std::string("# a comment\n") + c.step + "\n")) << c.step;
        const std::string message = problem();
        EXPECT_NE(message.find("line 2: "), std::string::npos) << c.step << ": " << message;
        EXPECT_NE(message.find(c.reason), std::string::npos) << c.step << ": " << message;
    }
}

// A device would feed the host without end, a FIFO block it, a folder is no
// frame, and a huge file would be read whole: each refused, by what it is.
TEST_F(AnswerSteps, RecordedFrameIsARegularFileOfBoundedSize) {
    std::filesystem::create_directories(folder + "/frames.png");
    { std::ofstream(folder + "/huge.png", std::ios::binary).put('\x89'); }
    // One byte past the 16 MiB the emulator reads of a frame file.
    std::filesystem::resize_file(folder + "/huge.png", (std::uintmax_t(16) << 20) + 1);
    struct Case {
        const char* frame;
        const char* reason;
    };
    std::vector<Case> cases = {{"frames.png", "frames.png: it is not a regular file"},
                               {"huge.png", "huge.png: it is larger than 16 MiB"}};
#if !defined(_WIN32)
    cases.push_back({"/dev/zero", "cannot read the frame /dev/zero: it is not a regular file"});
#endif
    for (const Case& c : cases) {
        EXPECT_FALSE(play("frame", std::string("at 0 attach\nat 0 finger on image=") + c.frame + "\n")) << c.frame;
        EXPECT_NE(problem().find(c.reason), std::string::npos) << c.frame << ": " << problem();
    }
    std::filesystem::remove(folder + "/huge.png");
}

}  // namespace
