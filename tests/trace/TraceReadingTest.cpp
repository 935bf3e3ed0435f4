// Trace logs as the field delivers them, read and turned into scenarios that
// the emulator's own reader takes, and the scenario steps the converter
// writes, played by the emulated device.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "DeviceModel.h"
#include "emulator/scenario/Scenario.h"
#include "tools/trace/SessionConverter.h"
#include "tools/trace/TraceLogReader.h"

namespace {

const char kOpen[] = "2026-12-25T10:00:00.000Z pid 7 thread 70 ftrScanOpenDevice() = 0x10000010 error 0\n";
const char kFrame[] =
    "2026-12-25T10:00:00.250Z pid 7 thread 70 ftrScanGetFrame(device=0x10000010, buffer=0x5000, reserved=0x0) = 1 error 0\n";

TraceLog readText(const std::string& text) {
    std::istringstream in(text);
    return readTraceLog(in);
}

struct BadLine {
    const char* line;
    const char* reason;
};

TEST(TraceLogReader, NamesEveryLineItCannotReadAndReadsTheRest) {
    const BadLine cases[] = {
        {"garbage from another program", "not a line of the tracing library"},
        {"2026-13-25T10:00:00.000Z pid 7 thread 70 ftrScanOpenDevice() = 0x1 error 0", "not a line of the tracing library"},
        {"2026-12-25T10:00:00.000Z pid x thread 70 ftrScanOpenDevice() = 0x1 error 0", "not a line of the tracing library"},
        {"2026-12-25T10:00:00.000Z pid 7 thread 70 ftrScanSelfDestruct() = 1 error 0", "not a scanner library call"},
        {"2026-12-25T10:00:00.000Z pid 7 thread 70 ftrScanGetFrame(device=0x1", "no result"},
        {"2026-12-25T10:00:00.000Z pid 7 thread 70 ftrScanGetFrame(device=0x1) = one error 0", "the result is not a number"},
        {"2026-12-25T10:00:00.000Z pid 7 thread 70 ftrScanGetFrame(device=0x1) = 1 errno 0", "no system error code"},
        {"2026-12-25T10:00:00.000Z pid 7 thread 70 ftrScanGetFrame(device=0x1) = 1 error 0 and more", "unexpected text"},
        {"2026-12-25T10:00:00.000Z pid 7 thread 70 ftrScanGetSerialNumber(device=0x1, buffer50=0x2 \"AAAA...", "cut short"},
        {"2026-12-25T09:59:59.000Z pid 7 thread 70 ftrScanGetFrame(device=0x1) = 1 error 0", "out of order"},
        {"2026-12-25T10:00:00.000Z pid 7 thread 70 ftrScanGetFrame(device=0x1) = 1 error 0 frame=../../secret.png",
         "not one the tracer writes"},
    };
    for (const BadLine& bad : cases) {
        const TraceLog log = readText(std::string(kOpen) + bad.line + "\r\n" + kFrame);
        ASSERT_EQ(log.problems.size(), 1u) << bad.line;
        EXPECT_EQ(log.problems[0].line, 2u) << bad.line;
        EXPECT_NE(log.problems[0].message.find(bad.reason), std::string::npos) << bad.line << ": " << log.problems[0].message;
        ASSERT_EQ(log.sessions.size(), 1u);
        // A line out of order is still a call; the others are left out.
        const bool kept = std::string(bad.reason) == "out of order";
        EXPECT_EQ(log.sessions[0].calls.size(), kept ? 3u : 2u) << bad.line;
    }
}

// A NUL inside a number was read as the digits before it, with no line named
// (inside the image size record it dropped the height).
TEST(TraceLogReader, NamesLinesWithANulByteOrBytesThatAreNotUtf8AsDamaged) {
    const std::string head = "2026-12-25T10:00:00.100Z pid 7 thread 70 ";
    const struct {
        std::string line;
        const char* reason;
    } cases[] = {
        {head + std::string("ftrScanGetFrame(device=0x1) = 1") + '\0' + "7 error 0", "a NUL byte at column 73"},
        {head + std::string("ftrScanGetImageSize(device=0x10000010, size=0x7000 {width=320 height=4") + '\0' +
             "80}) = 1 error 0",
         "a NUL byte at column 112"},
        {head + "ftrScanGetFrame(device=0x1) = 1 error 0 \xC3(", "not UTF-8 at column 82"},
        {head + "ftrScanGetFrame(device=0x1\xE0\x80\xAF) = 1 error 0", "not UTF-8 at column 68"},
        {"\xFF\xFE" + head, "not UTF-8 at column 1"},
    };
    for (const auto& bad : cases) {
        const TraceLog log = readText(std::string(kOpen) + bad.line + "\n" + kFrame);
        ASSERT_EQ(log.problems.size(), 1u) << bad.line;
        EXPECT_EQ(log.problems[0].line, 2u);
        EXPECT_NE(log.problems[0].message.find("a damaged line"), std::string::npos) << log.problems[0].message;
        EXPECT_NE(log.problems[0].message.find(bad.reason), std::string::npos) << log.problems[0].message;
        ASSERT_EQ(log.sessions.size(), 1u);
        EXPECT_EQ(log.sessions[0].calls.size(), 2u);
    }
    // Text in any language is UTF-8 and reads as such.
    const TraceLog log = readText(std::string(kOpen) + head + "tracer: frames written to /home/j\xC3\xBCrgen/\xE6\x8C\x87\xE7\xBA\xB9\n" + kFrame);
    EXPECT_TRUE(log.problems.empty()) << log.problems[0].message;
    ASSERT_EQ(log.sessions.size(), 1u);
    EXPECT_EQ(log.sessions[0].calls.size(), 2u);
}

TEST(TraceLogReader, TakesALastLineBeingWrittenForNothing) {
    const TraceLog log = readText(std::string(kOpen) + "2026-12-25T10:00:00.250Z pid 7 thread 70 ftrScanGetFrame(device=0x10000010) = 1 error 1");
    ASSERT_EQ(log.problems.size(), 1u);
    EXPECT_EQ(log.problems[0].line, 2u);
    EXPECT_NE(log.problems[0].message.find("incomplete"), std::string::npos);
    ASSERT_EQ(log.sessions.size(), 1u);
    EXPECT_EQ(log.sessions[0].calls.size(), 1u);
}

TEST(TraceLogReader, SplitsSessionsByProcessLoadAndMonitorThread) {
    const std::string text =
        "2026-12-25T10:00:00.000Z pid 7 thread 70 tracer: genuine library /x loaded\n"
        "2026-12-25T10:00:00.001Z pid 7 thread 70 ftrScanOpenDevice() = 0x0 error 1167\n"
        "2026-12-25T10:00:00.002Z pid 8 thread 80 ftrScanOpenDevice() = 0x0 error 1167\n"
        "2026-12-25T10:00:00.101Z pid 7 thread 70 ftrScanOpenDevice() = 0x0 error 1167\n"
        "2026-12-25T10:00:01.000Z pid 7 thread 71 ftrScanOpenDevice() = 0x0 error 1167\n"
        "2026-12-25T10:00:01.001Z pid 7 thread 9 ftrScanGetLastError() = 0x0 error 0\n"
        "2026-12-25T10:00:02.000Z pid 7 thread 71 tracer: genuine library /x loaded\n"
        "2026-12-25T10:00:02.001Z pid 7 thread 71 ftrScanOpenDevice() = 0x0 error 1167\n";
    const TraceLog log = readText(text);
    EXPECT_TRUE(log.problems.empty());
    ASSERT_EQ(log.sessions.size(), 4u);
    EXPECT_EQ(log.sessions[0].calls.size(), 2u);
    EXPECT_EQ(log.sessions[2].calls.size(), 2u) << "a host thread's call belongs to the session it falls in";
    std::string why;
    const TraceSession* chosen = chooseSession(log, 0, 0, why);
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->process, 7u);
    EXPECT_EQ(chosen->number, 3);
    chosen = chooseSession(log, 7, 2, why);
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->calls.front().thread, 71u);
    EXPECT_EQ(chooseSession(log, 8, 2, why), nullptr);
    EXPECT_EQ(why, "the log holds no session 2 of process 8");
}

// A scanner whose answers the emulator does not give by itself: its own
// codes for no scanner and no finger, an odd serial number, a failed image
// size read at the first opening, a frame read failing with a code of its
// own, a capture property that changes, and fake-finger detection off.
const char kFieldLog[] =
    "2026-12-25T10:00:00.000Z pid 5 thread 50 ftrScanOpenDevice() = 0x0 error 1000\n"
    "2026-12-25T10:00:00.100Z pid 5 thread 50 ftrScanOpenDevice() = 0x20 error 1000\n"
    "2026-12-25T10:00:00.101Z pid 5 thread 50 ftrScanGetImageSize(device=0x20, size=0x9 {width=0 height=0 imageSize=0}) = 0 error 55\n"
    "2026-12-25T10:00:00.102Z pid 5 thread 50 ftrScanCloseDevice(device=0x20) = 1 error 55\n"
    "2026-12-25T10:00:00.202Z pid 5 thread 50 ftrScanOpenDevice() = 0x30 error 55\n"
    "2026-12-25T10:00:00.203Z pid 5 thread 50 ftrScanGetImageSize(device=0x30, size=0x9 {width=200 height=300 imageSize=60000}) = 1 error 55\n"
    "2026-12-25T10:00:00.204Z pid 5 thread 50 ftrScanGetSerialNumber(device=0x30, buffer50=0x9 \"A B#\\x01\") = 1 error 55\n"
    "2026-12-25T10:00:00.205Z pid 5 thread 50 ftrScanGetDeviceInfo(device=0x30, info=0x9 {structSize=9 compatibility=8}) = 1 error 55\n"
    "2026-12-25T10:00:00.206Z pid 5 thread 50 ftrScanSetOptions(device=0x30, mask=0x1, flags=0x0) = 1 error 55\n"
    "2026-12-25T10:00:00.300Z pid 5 thread 50 ftrScanGetFrame(device=0x30, buffer=0x5, reserved=0x0) = 0 error 40\n"
    "2026-12-25T10:00:00.301Z pid 5 thread 50 ftrScanGetLastError() = 0x40 error 40\n"
    "2026-12-25T10:00:00.550Z pid 5 thread 50 ftrScanGetFrame(device=0x30, buffer=0x5, reserved=0x0) = 1 error 40\n"
    "2026-12-25T10:00:00.551Z pid 5 thread 50 ftrScanGetProperty(device=0x30, property=0x3, value=0x9 {17}) = 1 error 40\n"
    "2026-12-25T10:00:00.800Z pid 5 thread 50 ftrScanGetFrame(device=0x30, buffer=0x5, reserved=0x0) = 0 error 77\n"
    "2026-12-25T10:00:00.801Z pid 5 thread 50 ftrScanGetLastError() = 0x99 error 77\n"
    "2026-12-25T10:00:01.050Z pid 5 thread 50 ftrScanGetFrame(device=0x30, buffer=0x5, reserved=0x0) = 0 error 40\n"
    "2026-12-25T10:00:01.051Z pid 5 thread 50 ftrScanGetLastError() = 0x40 error 40\n"
    "2026-12-25T10:00:01.300Z pid 5 thread 50 ftrScanGetFrame(device=0x30, buffer=0x5, reserved=0x0) = 1 error 40\n"
    "2026-12-25T10:00:01.301Z pid 5 thread 50 ftrScanGetProperty(device=0x30, property=0x3, value=0x9 {23}) = 1 error 40\n";

TEST(ScenarioFromTrace, WritesEveryAnswerAsAStepTheEmulatorReads) {
    const TraceLog log = readText(kFieldLog);
    ASSERT_TRUE(log.problems.empty()) << log.problems.front().message;
    const ConvertedScenario converted = scenarioFromSession(log.sessions.at(0), ScenarioOrigin{"field.log", ""});
    const std::string& text = converted.text;
    EXPECT_NE(text.find("# Converted by zocap trace-to-scenario from field.log"), std::string::npos) << text;
    EXPECT_NE(text.find("errors nodevice=1000 nofinger=40 nofinger-scanner=64"), std::string::npos) << text;
    EXPECT_NE(text.find("attach loss=31 width=200 height=300 imageSize=60000 serial-hex=4120422301 compatibility=8"),
              std::string::npos) << text;
    EXPECT_NE(text.find("at 50      fail ftrScanGetImageSize 1 system=55 scanner=0 skip=0"), std::string::npos) << text;
    EXPECT_NE(text.find("fail ftrScanGetFrame 1 system=77 scanner=153 skip=1"), std::string::npos) << text;
    EXPECT_NE(text.find("at 1175    set property3=23"), std::string::npos) << text;
    EXPECT_TRUE(converted.captured);
    EXPECT_EQ(converted.parameters, "LFD=0");
    std::vector<emu::ScenarioStep> steps;
    emu::ScenarioError error{};
    EXPECT_TRUE(emu::parseScenario(text, steps, error)) << "line " << error.line << ": " << error.message << "\n" << text;
}

// Only a regular file in the frames folder itself stands in for a frame the
// log names: a link out of the folder (to a device, or to any file of the
// system) and a folder named like a frame are passed over as missing.
TEST(ScenarioFromTrace, TakesOnlyRegularFilesOfTheFramesFolderAsFrames) {
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "zocap-frames-folder";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "folder.png");
    std::ofstream(folder / "real.png", std::ios::binary) << "a frame";
    std::ofstream(folder.parent_path() / "zocap-outside.png", std::ios::binary) << "not a frame of this log";
    std::vector<std::string> names = {"real.png", "folder.png"};
    // Where the system makes links (not MinGW's library): one out of the
    // folder, and one to a device.
    std::error_code unlinked;
    std::filesystem::create_symlink(folder.parent_path() / "zocap-outside.png", folder / "outside.png", unlinked);
    if (!unlinked) names.push_back("outside.png");
#if !defined(_WIN32)
    std::filesystem::create_symlink("/dev/zero", folder / "zero.png");
    names.push_back("zero.png");
#endif
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string log = std::string(kOpen) +
                                "2026-12-25T10:00:00.250Z pid 7 thread 70 ftrScanGetFrame(device=0x10000010, buffer=0x5000, "
                                "reserved=0x0) = 1 error 0 frame=" + name + "\n" + kFrame;
        const TraceLog read = readText(log);
        ASSERT_TRUE(read.problems.empty()) << read.problems.front().message;
        const ConvertedScenario converted =
            scenarioFromSession(read.sessions.at(0), ScenarioOrigin{"field.log", folder.u8string()});
        const bool real = name == "real.png";
        EXPECT_EQ(converted.framesUsed, real ? 1 : 0) << converted.text;
        EXPECT_EQ(converted.framesMissing, real ? 0 : 1) << converted.text;
        EXPECT_EQ(converted.text.find("image=") != std::string::npos, real) << converted.text;
    }
}

}  // namespace
