// Trace logs as the field delivers them, read and turned into scenarios that
// the emulator's own reader takes, and the scenario steps the converter
// writes, played by the emulated device.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <system_error>
#include <vector>

#include "DeviceModel.h"
#include "emulator/scenario/Scenario.h"
#include "tools/trace/SessionConverter.h"
#include "tools/trace/TraceLogReader.h"

namespace {

// Runs trace text from memory through the log reader and checks the sessions, calls and numbered
// problems that come back. The tests of bad lines build their logs around a good open call and,
// where reading must go on, a frame read 250 ms later on the handle the open returned. The
// conversion test goes one stage further: a session becomes scenario text, which is searched for
// the expected steps and then given to the emulator's own parser.
const char kOpen[] = "2026-12-25T10:00:00.000Z pid 7 thread 70 ftrScanOpenDevice() = 0x10000010 error 0\n";
const char kFrame[] =
    "2026-12-25T10:00:00.250Z pid 7 thread 70 ftrScanGetFrame(device=0x10000010, buffer=0x5000, reserved=0x0) = 1 error 0\n";

TraceLog readText(const std::string& text) {
    std::istringstream in(text);
    return readTraceLog(in);
}

// The reason is looked for as a substring of the reported message, so the message may say more
// around it.
struct BadLine {
    const char* line;
    const char* reason;
};

TEST(TraceLogReader, NamesEveryLineItCannotReadAndReadsTheRest) {
    const BadLine cases[] = {
        {"garbage from another program", "not a line of the tracing library"},
        {"2026-13-25T10:00:00.000Z pid 7 thread 70 ftrScanOpenDevice() = 0x1 error 0",
         "not a line of the tracing library"},
        {"2026-12-25T10:00:00.000Z pid x thread 70 ftrScanOpenDevice() = 0x1 error 0",
         "not a line of the tracing library"},
        {"2026-12-25T10:00:00.000Z pid 7 thread 70 ftrScanSelfDestruct() = 1 error 0", "not a scanner library call"},
        {"2026-12-25T10:00:00.000Z pid 7 thread 70 ftrScanGetFrame(device=0x1", "no result"},
        {"2026-12-25T10:00:00.000Z pid 7 thread 70 ftrScanGetFrame(device=0x1) = one error 0",
         "the result is not a number"},
        {"2026-12-25T10:00:00.000Z pid 7 thread 70 ftrScanGetFrame(device=0x1) = 1 errno 0", "no system error code"},
        {"2026-12-25T10:00:00.000Z pid 7 thread 70 ftrScanGetFrame(device=0x1) = 1 error 0 and more",
         "unexpected text"},
        {"2026-12-25T10:00:00.000Z pid 7 thread 70 ftrScanGetSerialNumber(device=0x1, buffer50=0x2 \"AAAA...",
         "cut short"},
        {"2026-12-25T09:59:59.000Z pid 7 thread 70 ftrScanGetFrame(device=0x1) = 1 error 0", "out of order"},
        {"2026-12-25T10:00:00.000Z pid 7 thread 70 ftrScanGetFrame(device=0x1) = 1 error 0 frame=../../secret.png",
         "not one the tracer writes"},
    };
    for (const BadLine& bad : cases) {
        const TraceLog log = readText(std::string(kOpen) + bad.line + "\r\n" + kFrame);
        ASSERT_EQ(log.problems.size(), 1u) << bad.line;
        EXPECT_EQ(log.problems[0].line, 2u) << bad.line;
        EXPECT_NE(log.problems[0].message.find(bad.reason), std::string::npos)
            << bad.line << ": " << log.problems[0].message;
        ASSERT_EQ(log.sessions.size(), 1u);
        // A line out of order is still a call, and so is one whose frame
        // name is damaged (without its frame); the others are left out.
        const bool kept =
            std::string(bad.reason) == "out of order" || std::string(bad.reason) == "not one the tracer writes";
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
    const TraceLog log = readText(std::string(kOpen) + head +
                                  "tracer: frames written to /home/j\xC3\xBCrgen/\xE6\x8C\x87\xE7\xBA\xB9\n" + kFrame);
    EXPECT_TRUE(log.problems.empty()) << log.problems[0].message;
    ASSERT_EQ(log.sessions.size(), 1u);
    EXPECT_EQ(log.sessions[0].calls.size(), 2u);
}

TEST(TraceLogReader, TakesALastLineBeingWrittenForNothing) {
    const TraceLog log = readText(
        std::string(kOpen) + "2026-12-25T10:00:00.250Z pid 7 thread 70 ftrScanGetFrame(device=0x10000010) = 1 error 1");
    ASSERT_EQ(log.problems.size(), 1u);
    EXPECT_EQ(log.problems[0].line, 2u);
    EXPECT_NE(log.problems[0].message.find("incomplete"), std::string::npos);
    ASSERT_EQ(log.sessions.size(), 1u);
    EXPECT_EQ(log.sessions[0].calls.size(), 1u);
}

TEST(TraceLogReader, SplitsSessionsByProcessLoadAndMonitorThread) {
    // Process 7 makes three sessions: thread 70 after the first load, thread 71 opening while no
    // new load was noted, and thread 71 again after the second load. Process 8 makes the fourth,
    // though its line falls between two of process 7. Thread 9 opens nothing, so it starts no
    // session.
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
    // Zeros leave the choice to the function, which takes the last session of this log. Session
    // numbers count within a process: the fourth session overall is number 3 of process 7.
    const TraceSession* chosen = chooseSession(log, 0, 0, why);
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->process, 7u);
    EXPECT_EQ(chosen->number, 3);
    chosen = chooseSession(log, 7, 2, why);
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->calls.front().thread, 71u);
    // Process 8 has only one session, so asking for its second gives null, and the reason comes
    // back through the last argument.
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
    "2026-12-25T10:00:00.206Z pid 5 thread 50 ftrScanSetProperty(device=0x30, property=0x2, value=0x9 {7}) = 1 error 55\n"
    "2026-12-25T10:00:00.207Z pid 5 thread 51 ftrScanSetOptions(device=0x30, mask=0x1, flags=0x0) = 1 error 55\n"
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
              std::string::npos)
        << text;
    EXPECT_NE(text.find("at 50      fail ftrScanGetImageSize 1 system=55 scanner=0 skip=0"), std::string::npos) << text;
    EXPECT_NE(text.find("fail ftrScanGetFrame 1 system=77 scanner=153 skip=1"), std::string::npos) << text;
    EXPECT_NE(text.find("at 1175    set property3=23"), std::string::npos) << text;
    EXPECT_TRUE(converted.captured);
    EXPECT_EQ(converted.parameters, "LFD=0") << "only the host's threads set parameters";
    std::vector<emu::ScenarioStep> steps;
    emu::ScenarioError error{};
    EXPECT_TRUE(emu::parseScenario(text, steps, error)) << "line " << error.line << ": " << error.message << "\n"
                                                        << text;
}

const char kOpenAt[] = "2026-12-25T10:00:%02d.%03dZ pid 5 thread 50 ";

std::string at(int second, int ms, const std::string& rest) {
    char prefix[64];
    std::snprintf(prefix, sizeof prefix, kOpenAt, second, ms);
    return prefix + rest + "\n";
}

ConvertedScenario convert(const std::string& text, const std::string& frames = "") {
    const TraceLog log = readText(text);
    EXPECT_FALSE(log.sessions.empty());
    return log.sessions.empty() ? ConvertedScenario{}
                                : scenarioFromSession(log.sessions.back(), ScenarioOrigin{"f.log", frames});
}

void expectPlayable(const std::string& text) {
    std::vector<emu::ScenarioStep> steps;
    emu::ScenarioError error{};
    EXPECT_TRUE(emu::parseScenario(text, steps, error)) << "line " << error.line << ": " << error.message << "\n"
                                                        << text;
}

// Finger checks refused with a code of the library's own and no frame read
// failing for want of a finger: the scanner's code for it is not in the log.
TEST(ScenarioFromTrace, InventsNoCodeTheLogDoesNotShow) {
    std::string text = at(0, 0, "ftrScanOpenDevice() = 0x30 error 0");
    for (int pass = 1; pass <= 4; ++pass)
        text += at(0, pass * 250, "ftrScanIsFingerPresent(device=0x30, area=0x9) = 0 error 1000");
    const ConvertedScenario converted = convert(text);
    EXPECT_NE(converted.text.find("at 0 errors nofinger=1000  #"), std::string::npos) << converted.text;
    EXPECT_EQ(converted.text.find("nofinger-scanner="), std::string::npos) << converted.text;
    EXPECT_NE(converted.text.find("nofinger-scanner: not in the log, the emulator's defaults"), std::string::npos)
        << converted.text;
    EXPECT_EQ(converted.text.find("fail "), std::string::npos) << converted.text;
    expectPlayable(converted.text);
}

TEST(ScenarioFromTrace, WritesALackStepForAnEntryPointTheLibraryLacked) {
    const std::string text = at(0, 0, "ftrScanOpenDevice() = 0x30 error 0") +
                             at(0, 1,
                                "ftrScanGetDeviceInfo(device=0x30, info=0x9 {structSize=9 compatibility=0}) = 0 "
                                "(not called: the genuine library lacks it)") +
                             at(0, 2, "ftrScanCloseDevice(device=0x30) = 1 error 0");
    const ConvertedScenario converted = convert(text);
    EXPECT_NE(converted.text.find("at 0       lack ftrScanGetDeviceInfo  # line 2"), std::string::npos)
        << converted.text;
    expectPlayable(converted.text);
}

// An image size the plug-in refused at two openings, then a sound one: the
// change comes at the opening where it was read.
TEST(ScenarioFromTrace, WritesARecordThatChangedBetweenOpeningsWhereItChanged) {
    std::string text;
    for (int opening = 0; opening < 3; ++opening) {
        const bool sound = opening == 2;
        text += at(opening, 0, "ftrScanOpenDevice() = 0x30 error 0");
        text += at(opening, 1,
                   std::string("ftrScanGetImageSize(device=0x30, size=0x9 {width=") + (sound ? "320" : "0") +
                       " height=480 imageSize=" + (sound ? "153600" : "0") + "}) = 1 error 0");
        if (!sound) text += at(opening, 2, "ftrScanCloseDevice(device=0x30) = 1 error 0");
    }
    const ConvertedScenario converted = convert(text);
    EXPECT_NE(converted.text.find("attach loss=31 width=0 height=480 imageSize=0"), std::string::npos)
        << converted.text;
    EXPECT_NE(converted.text.find("set width=320  # line 8"), std::string::npos) << converted.text;
    EXPECT_NE(converted.text.find("set imageSize=153600  # line 8"), std::string::npos) << converted.text;
    expectPlayable(converted.text);
}

// A failure long after the touch began is still counted from it, so that it
// strikes the same frame read at any pace.
TEST(ScenarioFromTrace, PlacesAFailureByCallCountWhereverTheLogGivesIt) {
    std::string text = at(0, 0, "ftrScanOpenDevice() = 0x30 error 0");
    for (int pass = 1; pass <= 14; ++pass) {
        const bool noFinger = pass <= 2, fails = pass == 13;
        const std::string read = "ftrScanGetFrame(device=0x30, buffer=0x5, reserved=0x0) = ";
        text += at(pass / 4, pass % 4 * 250, read + (noFinger ? "0 error 21" : fails ? "0 error 77" : "1 error 0"));
        if (noFinger) text += at(pass / 4, pass % 4 * 250 + 1, "ftrScanGetLastError() = 0x15 error 21");
        if (fails) text += at(pass / 4, pass % 4 * 250 + 1, "ftrScanGetLastError() = 0x99 error 77");
    }
    const ConvertedScenario converted = convert(text);
    EXPECT_NE(converted.text.find("fail ftrScanGetFrame 1 system=77 scanner=153 skip=10"), std::string::npos)
        << converted.text;
    expectPlayable(converted.text);
}

// The scenario reads image= beside itself, wherever the tool ran.
TEST(ScenarioFromTrace, ResolvesARelativeFramesFolderToAnAbsoluteOne) {
    const std::filesystem::path folder = "relative-frames";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "f1.png", std::ios::binary) << "png";
    const std::string text =
        at(0, 0, "ftrScanOpenDevice() = 0x30 error 0") +
        at(0, 250, "ftrScanGetFrame(device=0x30, buffer=0x5, reserved=0x0) = 1 error 0 frame=f1.png");
    const ConvertedScenario converted = convert(text, folder.string());
    EXPECT_EQ(converted.framesUsed, 1);
    const std::string expected = "image=" + std::filesystem::absolute(folder / "f1.png").string();
    EXPECT_NE(converted.text.find(expected), std::string::npos) << converted.text;
}

TEST(TraceLogReader, NamesASerialNumberLongerThanAScannerGivesAndLeavesItOut) {
    const std::string serial(60, 'S');
    const std::string text =
        at(0, 0, "ftrScanOpenDevice() = 0x30 error 0") +
        at(0, 1, "ftrScanGetSerialNumber(device=0x30, buffer50=0x9 \"" + serial + "\") = 1 error 0");
    const TraceLog log = readText(text);
    ASSERT_EQ(log.problems.size(), 1u);
    EXPECT_EQ(log.problems[0].line, 2u);
    EXPECT_NE(log.problems[0].message.find("60 bytes long"), std::string::npos) << log.problems[0].message;
    std::string bytes;
    ASSERT_EQ(log.sessions.size(), 1u);
    EXPECT_FALSE(log.sessions[0].calls.at(1).serialNumber(bytes));
    EXPECT_EQ(convert(text).text.find("serial"), std::string::npos);
}

// Two hosts whose monitor threads log at once under one process id.
TEST(TraceLogReader, TellsTwoHostsUnderOneProcessIdApartByTheirThreads) {
    const std::string text =
        "2026-12-25T10:00:00.000Z pid 7 thread 70 ftrScanOpenDevice() = 0x0 error 1167\n"
        "2026-12-25T10:00:00.050Z pid 7 thread 80 ftrScanOpenDevice() = 0x0 error 1167\n"
        "2026-12-25T10:00:00.100Z pid 7 thread 70 ftrScanOpenDevice() = 0x0 error 1167\n"
        "2026-12-25T10:00:00.150Z pid 7 thread 80 ftrScanOpenDevice() = 0x0 error 1167\n"
        "2026-12-25T10:00:00.200Z pid 7 thread 70 ftrScanOpenDevice() = 0x0 error 1167\n";
    const TraceLog log = readText(text);
    ASSERT_EQ(log.sessions.size(), 2u);
    EXPECT_EQ(log.sessions[0].calls.size(), 3u);
    EXPECT_EQ(log.sessions[1].calls.size(), 2u);
    ASSERT_EQ(log.problems.size(), 1u);
    EXPECT_EQ(log.problems[0].line, 3u);
    EXPECT_NE(log.problems[0].message.find("two hosts log under the same process id"), std::string::npos);
}

const char kHostInitialize[] =
    "2026-12-25T10:00:00.000Z pid 7 thread 7 host: initialize(statusCallback=0x4000) = 0 took 60 us\n";

// The plug-in's lines alone, both edges interleaved, and a capture object
// that re-initializes: one session from its first host call to its end.
TEST(TraceLogReader, ReadsTheHostEdgeAloneOrBesideTheScannerCalls) {
    const std::string scannerCall = "2026-12-25T10:00:00.001Z pid 7 thread 70 ftrScanOpenDevice() = 0x0 error 1167\n";
    const std::string finalize = "2026-12-25T10:00:01.000Z pid 7 thread 7 host: finalize() = 0 took 90 us\n";
    const std::string note = "2026-12-25T10:00:01.001Z pid 7 thread 7 tracer: genuine library /x loaded\n";
    const std::string again = "2026-12-25T10:00:01.002Z pid 7 thread 71 ftrScanOpenDevice() = 0x0 error 1167\n";
    const std::string callback =
        "2026-12-25T10:00:01.100Z pid 7 thread 71 callback: status(sensorId=\"Futr0042\", event=21) kept 3012 us\n";
    const std::string serial =
        "2026-12-25T10:00:01.200Z pid 7 thread 9 host: getSerialNumber(sensorId=\"Futr0042\", "
        "out=0x10) = 0 answer=\"0042\\x22\" took 5 us\n";
    const std::string destroy = "2026-12-25T10:00:02.000Z pid 7 thread 7 host: destroy() took 2 us\n";
    TraceLog log = readText(std::string(kHostInitialize) + serial + destroy);
    EXPECT_TRUE(log.problems.empty()) << log.problems.front().message;
    ASSERT_EQ(log.sessions.size(), 1u);
    EXPECT_TRUE(log.sessions[0].calls.empty());
    ASSERT_EQ(log.sessions[0].host.size(), 3u);
    const HostEdgeLine& read = log.sessions[0].host[1];
    EXPECT_EQ(read.operation, "getSerialNumber");
    EXPECT_EQ(read.thread, 9u);
    EXPECT_TRUE(read.answered);
    EXPECT_EQ(read.result, 0);
    EXPECT_EQ(read.answer, "0042\"");
    EXPECT_EQ(read.micros, 5);
    EXPECT_FALSE(log.sessions[0].host[2].answered);

    const std::string reinitialize =
        "2026-12-25T10:00:01.001Z pid 7 thread 7 host: initialize(statusCallback=0x4000) = 0 took 60 us\n";
    log = readText(std::string(kHostInitialize) + scannerCall + finalize + note + reinitialize + again + callback +
                   serial + destroy + scannerCall.substr(0, 17) +
                   "03.000Z pid 7 thread 70 ftrScanOpenDevice() = 0x0 error 1167\n");
    ASSERT_TRUE(log.problems.empty()) << log.problems.front().message;
    ASSERT_EQ(log.sessions.size(), 2u) << "a session ends with its capture object";
    EXPECT_EQ(log.sessions[0].calls.size(), 2u);
    EXPECT_EQ(log.sessions[0].host.size(), 6u);
    const HostEdgeLine& status = log.sessions[0].host[3];
    EXPECT_TRUE(status.callback);
    int64_t event = 0;
    EXPECT_TRUE(status.number("event", event));
    EXPECT_EQ(event, 21);
    EXPECT_EQ(status.startMs(), status.timeMs - 3);
    EXPECT_NE(describeSession(log.sessions[0]).find("5 host calls, 1 callbacks"), std::string::npos)
        << describeSession(log.sessions[0]);
}

TEST(TraceLogReader, NamesAHostThatInitializesWhileInitializedAsAnotherHost) {
    const TraceLog log = readText(std::string(kHostInitialize) + kHostInitialize);
    ASSERT_EQ(log.problems.size(), 1u);
    EXPECT_EQ(log.problems[0].line, 2u);
    EXPECT_NE(log.problems[0].message.find("another host logs under the same process id"), std::string::npos);
    EXPECT_EQ(log.sessions.size(), 2u);
}

// A name found where no argument begins (a damaged line) is no argument.
TEST(TraceLogReader, ReadsAHostArgumentOnlyWhereOneBegins) {
    const TraceLog log = readText(
        std::string(kHostInitialize) +
        "2026-12-25T10:00:00.500Z pid 7 thread 7 host: stopCapture( sensorId=\"Futr\", x_event=3) = 0 took 1 us\n");
    ASSERT_EQ(log.sessions.size(), 1u);
    ASSERT_EQ(log.sessions[0].host.size(), 2u);
    std::string text;
    int64_t number = 0;
    EXPECT_FALSE(log.sessions[0].host[1].text("sensorId", text));
    EXPECT_FALSE(log.sessions[0].host[1].number("event", number));
    EXPECT_FALSE(convert(std::string(kHostInitialize) + "2026-12-25T10:00:00.500Z pid 7 thread 7 host: stopCapture( "
                                                        "sensorId=\"Futr\") = 0 took 1 us\n")
                     .text.empty());
}

TEST(TraceLogReader, NamesDamagedHostEdgeLines) {
    const BadLine cases[] = {
        {"2026-12-25T10:00:00.500Z pid 7 thread 7 host: finalize() = 0", "no time the host call took"},
        {"2026-12-25T10:00:00.500Z pid 7 thread 7 host: finalize() = zero took 3 us", "not a result code"},
        {"2026-12-25T10:00:00.500Z pid 7 thread 7 callback: status(event=21) kept many us", "no time the host kept"},
        {"2026-12-25T10:00:00.500Z pid 7 thread 7 host: ;rm(x) = 0 took 3 us", "not a host call or callback"},
        {"2026-12-25T10:00:00.500Z pid 7 thread 7 host: getSerialNumber(x) = 0 answer=\"abc took 3 us",
         "not a result code"},
    };
    for (const BadLine& bad : cases) {
        const TraceLog log = readText(std::string(kHostInitialize) + bad.line + "\n");
        ASSERT_EQ(log.problems.size(), 1u) << bad.line;
        EXPECT_EQ(log.problems[0].line, 2u);
        EXPECT_NE(log.problems[0].message.find(bad.reason), std::string::npos)
            << bad.line << ": " << log.problems[0].message;
        ASSERT_EQ(log.sessions.size(), 1u);
        EXPECT_EQ(log.sessions[0].host.size(), 1u);
    }
}

// The host's calls as steps: its threads in the order they called, a call
// made inside a callback named by that callback, texts encoded, and the
// emulator reading the whole scenario.
TEST(ScenarioFromTrace, WritesTheHostsCallsAsHostSteps) {
    const std::string text =
        std::string(kHostInitialize) +
        "2026-12-25T10:00:00.001Z pid 7 thread 70 ftrScanOpenDevice() = 0x30 error 0\n"
        "2026-12-25T10:00:00.003Z pid 7 thread 70 host: startCapture(sensorId=\"Futr0042\", captureStatusCallback=0x10, "
        "imageCallback=0x0, context=5) = 0 took 10 us\n"
        "2026-12-25T10:00:00.004Z pid 7 thread 70 callback: status(sensorId=\"Futr0042\", event=21) kept 2000 us\n"
        "2026-12-25T10:00:00.500Z pid 7 thread 9 host: setParameters(sensorId=\"Futr0042\", parameters=\"LFD_LEVEL=3&LED_RED=9\") = 0 took 40 us\n"
        "2026-12-25T10:00:01.000Z pid 7 thread 7 host: stopCapture(sensorId=\"Futr0042\") = 0 took 100 us\n";
    const ConvertedScenario converted = convert(text);
    EXPECT_TRUE(converted.hostEdge);
    EXPECT_EQ(converted.hostSteps.size(), 4u);
    for (
        const char* expected : {
            "at 0       host h1 initialize  # line 1: answered 0",
            "at 2       host callback startCapture on=status21:1 sensor=Futr0042 image=none context=5  # line 3: answered 0",
            "at 499     host h2 setParameters after=status21:1+496 then=3 sensor=Futr0042 parameters=LFD_LEVEL%3D3%26LED_RED%3D9  # line 5",
            "at 999     host h1 stopCapture after=status21:1+996 then=5 sensor=Futr0042  # line 6: answered 0",
        })
        EXPECT_NE(converted.text.find(expected), std::string::npos) << expected << "\n" << converted.text;
    expectPlayable(converted.text);
}

// Steps of one millisecond: a change comes after the host calls logged
// before the last scanner call that saw the state before it (a replay holds
// it back until they began), and before those logged between that call and
// the one that saw the change, which may have come after it.
TEST(ScenarioFromTrace, PlacesAChangeAfterTheHostCallsLoggedBeforeTheCallThatSawTheOldState) {
    const std::string stop =
        "2026-12-25T10:00:00.600Z pid 7 thread 7 host: stopCapture(sensorId=\"Futr0042\") = 0 took 5 us\n";
    const std::string stillOn =
        "2026-12-25T10:00:00.600Z pid 7 thread 70 ftrScanIsFingerPresent(device=0x30, area92=0x9) = 1 error 0\n";
    const std::string lifted =
        "2026-12-25T10:00:00.600Z pid 7 thread 70 ftrScanIsFingerPresent(device=0x30, area92=0x9) = 0 error 21\n";
    const std::string start =
        std::string(kHostInitialize) +
        "2026-12-25T10:00:00.001Z pid 7 thread 70 ftrScanOpenDevice() = 0x30 error 0\n"
        "2026-12-25T10:00:00.100Z pid 7 thread 70 ftrScanIsFingerPresent(device=0x30, area92=0x9) = 1 error 0\n";
    const std::string liftedLater =
        "2026-12-25T10:00:00.601Z pid 7 thread 70 ftrScanIsFingerPresent(device=0x30, area92=0x9) = 0 error 21\n";
    const std::pair<std::string, bool> cases[] = {
        {stop + stillOn + lifted, true},
        {stillOn + stop + lifted, false},
        {stillOn + stop + liftedLater, false},  // a millisecond later, but the stop may have come after the lift
    };
    for (const auto& [calls, stopFirst] : cases) {
        const ConvertedScenario converted = convert(start + calls);
        const std::string& text = converted.text;
        const size_t host = text.find("host h1 stopCapture"), change = text.find("finger off");
        ASSERT_NE(host, std::string::npos) << text;
        ASSERT_NE(change, std::string::npos) << text;
        EXPECT_EQ(host < change, stopFirst) << text;
        EXPECT_EQ(text.substr(text.rfind('\n', host) + 1, 10), text.substr(text.rfind('\n', change) + 1, 10))
            << "one time\n"
            << text;
        expectPlayable(text);
    }
}

// What the converter writes, the replay's reader takes back step for step.
TEST(HostStepsFromScenario, ReadsBackEveryStepTheConverterWrote) {
    const ConvertedScenario converted = convert(
        std::string(kHostInitialize) +
        "2026-12-25T10:00:00.003Z pid 7 thread 70 host: startCapture(sensorId=\"Futr0042\", captureStatusCallback=0x10, "
        "imageCallback=0x0, context=5) = 0 took 200 us\n"
        "2026-12-25T10:00:00.004Z pid 7 thread 70 callback: status(sensorId=\"Futr0042\", event=21) kept 900 us\n"
        "2026-12-25T10:00:00.500Z pid 7 thread 9 host: setParameters(sensorId=\"Futr0042\", parameters=\"A=1 #2\") = 0 took 40 us\n"
        "2026-12-25T10:00:01.000Z pid 7 thread 7 host: stopCapture(sensorId=\"Futr0042\") = 0 took 100 us\n");
    std::vector<HostStep> read;
    int64_t length = 0;
    std::string error;
    ASSERT_TRUE(hostStepsFromScenario(converted.text, read, length, error)) << error << "\n" << converted.text;
    ASSERT_EQ(read.size(), converted.hostSteps.size()) << converted.text;
    for (size_t i = 0; i < read.size(); ++i) {
        const HostStep &a = read[i], &b = converted.hostSteps[i];
        EXPECT_EQ(a.text(), b.text()) << i;
        EXPECT_EQ(std::make_tuple(a.at, a.line, a.note, a.afterCallback, a.afterCallbackMs, a.afterStep),
                  std::make_tuple(b.at, b.line, b.note, b.afterCallback, b.afterCallbackMs, b.afterStep))
            << a.text();
    }
    std::string parameters;
    EXPECT_TRUE(hostStepText(hostStepKeys(read[2]), "parameters", parameters));
    EXPECT_EQ(parameters, "A=1 #2");
    EXPECT_EQ(length, 1000) << converted.text;
}

// A host step the replay cannot make is named by its line before anything runs.
TEST(HostStepsFromScenario, RefusesAStepItCannotTakeWithItsLine) {
    const std::string head = "at 0 attach serial=X\nat 5 host h1 initialize  # line 1: answered 0\n";
    const struct {
        const char* step;
        const char* reason;
    } cases[] = {
        {"at 9 host h1", "host takes a thread and an operation"},
        {"at 9 host t1 finalize", "'t1' is not a host thread"},
        {"at 9 host h1 stopCaptur sensor=X", "'stopCaptur' is not an operation of the capture object"},
        {"at 9 host h1 setParameters sensor=X parameters=A%3", "parameters= is not a text"},
        {"at 9 host h1 startCapture sensor=X status=0x10", "status= takes only none"},
        {"at 9 host h1 startCapture sensor=X context=five", "context= takes a whole number"},
        {"at 9 host h1 stopCapture sensor=X then=40", "then=40 names no host step before it"},
        {"at 9 host h1 stopCapture after=image+3", "after= takes a callback"},
        {"at 9 host callback stopCapture sensor=X", "needs on="},
        {"at 9 host callback stopCapture on=status21:1 then=1", "then= is for a host thread's call"},
        {"at 9 host h1 stopCapture on=status21:1", "on= is for a call made in a callback"},
        {"at 9 host h1 stopCapture sensor=X sensor=Y", "sensor= is given twice"},
        {"at 9 host h1 stopCapture colour=red", "'colour' is not a key of a host step"},
        {"at 2 host h1 finalize", "never back in time"},
    };
    for (const auto& c : cases) {
        std::vector<HostStep> steps;
        int64_t length = 0;
        std::string error;
        EXPECT_FALSE(hostStepsFromScenario(head + c.step + "\n", steps, length, error)) << c.step;
        EXPECT_EQ(error.compare(0, 8, "line 3: "), 0) << c.step << ": " << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.step << ": " << error;
    }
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
        const std::string log =
            std::string(kOpen) +
            "2026-12-25T10:00:00.250Z pid 7 thread 70 ftrScanGetFrame(device=0x10000010, buffer=0x5000, "
            "reserved=0x0) = 1 error 0 frame=" +
            name + "\n" + kFrame;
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
