// A session traced, converted, replayed and traced again: both traces agree
// pass by pass, and the host sees the same events and images.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "TraceComparison.h"
#include "ToolRun.h"
#include "imaging/PngCodec.h"
#include "platform/diagnostics.h"

namespace {

struct RoundTripCase {
    const char* name;
    const char* scenario;  // "demo" or a file
    double seconds;        // the traced capture's length
    bool frames;           // recorded frames in the first run
};

std::string root(const std::string& name) {
    std::filesystem::path folder = std::filesystem::path(ZOCAP_TEST_OUTPUT_ROOT) / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder.string();
}

std::vector<std::string> withLibraries(std::vector<std::string> arguments) {
    arguments.insert(arguments.end(), {"--plugin", nativePath(ZOCAP_TEST_PLUGIN), "--scanner-lib",
                                       nativePath(ZOCAP_TEST_TRACER)});
    return arguments;
}

TraceSession onlySession(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    TraceLog log = readTraceLog(file);
    EXPECT_TRUE(log.problems.empty()) << path << " line " << log.problems.front().line << ": "
                                      << log.problems.front().message;
    EXPECT_EQ(log.sessions.size(), 1u) << path;
    return log.sessions.empty() ? TraceSession{} : log.sessions.back();
}

// "event 21 Futr..." and "image 256x360 fingerprint", in order, and the files saved.
struct HostView {
    std::vector<std::string> events;
    std::vector<std::string> imageFiles;
};

HostView hostView(const ToolRun& run) {
    static const std::regex event(R"(^\[ *[0-9.]+\] (.+?) (event \d+) .*)");
    static const std::regex image(R"(^\[ *[0-9.]+\] (.+?) image \d+ (\d+x\d+ [^,]+, capture info [^,]*), saved (.*)$)");
    HostView view;
    for (const std::string& line : run.lines) {
        std::smatch match;
        if (std::regex_match(line, match, event)) {
            view.events.push_back(match[1].str() + " " + match[2].str());
        } else if (std::regex_match(line, match, image)) {
            view.events.push_back(match[1].str() + " image " + match[2].str());
            view.imageFiles.push_back(match[3]);
        }
    }
    return view;
}

std::vector<unsigned char> pixelsOf(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    GreyImage image;
    std::string error;
    EXPECT_TRUE(decodeGreyPng(bytes, image, error)) << path << ": " << error;
    return image.pixels;
}

class RoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTrip, ReplayedSessionAgreesWithTheTracedOne) {
    const RoundTripCase& c = GetParam();
    const std::string folder = root(c.name);
    const std::string firstLog = folder + "/traced.log", secondLog = folder + "/replayed.log";
    const std::string frames = folder + "/frames";
    platformSetEnvironment("ZOCAP_TRACE_LIBRARY", nativePath(ZOCAP_TEST_EMULATOR).c_str());
    platformSetEnvironment("ZOCAP_TRACE_LOG", nativePath(firstLog).c_str());
    platformSetEnvironment("ZOCAP_EMULATOR_SCENARIO",
                           std::string(c.scenario) == "demo" ? "demo" : nativePath(c.scenario).c_str());
    if (c.frames) std::filesystem::create_directories(frames);
    platformSetEnvironment("ZOCAP_TRACE_FRAMES", c.frames ? nativePath(frames).c_str() : "");
    const ToolRun traced = runTool(withLibraries({"capture", "--touches", "0", "--timeout", std::to_string(c.seconds),
                                                  "--out", nativePath(folder + "/traced")}),
                                   folder + "/traced.txt");
    ASSERT_EQ(traced.exitCode, 0) << traced.output;

    platformSetEnvironment("ZOCAP_TRACE_LOG", nativePath(secondLog).c_str());
    platformSetEnvironment("ZOCAP_EMULATOR_SCENARIO", "");
    platformSetEnvironment("ZOCAP_TRACE_FRAMES", "");
    const ToolRun replayed = runTool(withLibraries({"replay", nativePath(firstLog), "--out", nativePath(folder + "/replayed")}),
                                     folder + "/replayed.txt");
    ASSERT_EQ(replayed.exitCode, 0) << replayed.output;
    if (c.frames) {
        EXPECT_NE(replayed.output.find("recorded frames"), std::string::npos) << replayed.output;
    }

    // Frames only when asked for, and then one file for each frame returned.
    const TraceSession tracedSession = onlySession(firstLog);
    size_t framesRead = 0, framesNamed = 0;
    for (const TracedCall& call : tracedSession.calls) {
        if (call.entry != TracedEntry::ftrScanGetFrame || call.failed()) continue;
        ++framesRead;
        if (call.frame.empty()) continue;
        ++framesNamed;
        EXPECT_TRUE(std::filesystem::is_regular_file(frames + "/" + call.frame)) << call.frame;
    }
    EXPECT_GT(framesRead, 0u);
    EXPECT_EQ(framesNamed, c.frames ? framesRead : 0u);

    const std::string difference = compareSessions(tracedSession, onlySession(secondLog));
    EXPECT_EQ(difference, "") << "traced " << firstLog << ", replayed " << secondLog;

    const HostView before = hostView(traced), after = hostView(replayed);
    ASSERT_FALSE(before.events.empty()) << traced.output;
    EXPECT_EQ(after.events, before.events) << replayed.output;
    ASSERT_EQ(after.imageFiles.size(), before.imageFiles.size());
    if (!c.frames) return;
    for (size_t i = 0; i < before.imageFiles.size(); ++i)
        EXPECT_EQ(pixelsOf(after.imageFiles[i]), pixelsOf(before.imageFiles[i])) << "image " << i + 1;
}

// A short log with a damaged line, read as a person reads a summary.
TEST(TraceSummary, NamesScannersTouchesFakeFingersAndFailuresByError) {
    const std::string folder = root("summary");
    const std::string log = folder + "/field.log";
    std::ofstream(log, std::ios::binary)
        << "2026-12-25T10:00:00.000Z pid 5 thread 50 ftrScanOpenDevice() = 0x30 error 0\r\n"
           "2026-12-25T10:00:00.001Z pid 5 thread 50 ftrScanGetSerialNumber(device=0x30, buffer50=0x9 \"LAB7\") = 1 error 0\r\n"
           "2026-12-25T10:00:00.002Z pid 5 thread 50 ftrScanGetDeviceInfo(device=0x30, info=0x9 {structSize=9 compatibility=8}) = 1 error 0\r\n"
           "2026-12-25T10:00:00.250Z pid 5 thread 50 ftrScanGetFrame(device=0x30, buffer=0x5, reserved=0x0) = 1 error 0\r\n"
           "some other program's line\r\n"
           "2026-12-25T10:00:00.500Z pid 5 thread 50 ftrScanGetFrame(device=0x30, buffer=0x5, reserved=0x0) = 0 error 13\r\n"
           "2026-12-25T10:00:00.501Z pid 5 thread 50 ftrScanGetLastError() = 0x20000002 error 13\r\n"
           "2026-12-25T10:00:00.750Z pid 5 thread 50 ftrScanGetFrame(device=0x30, buffer=0x5, reserved=0x0) = 0 error 31\r\n"
           "2026-12-25T10:00:00.751Z pid 5 thread 50 ftrScanGetLastError() = 0x1f error 31\r\n";
    const ToolRun run = runTool({"trace-summary", nativePath(log)}, folder + "/summary.txt");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    for (const char* expected : {
             "field.log, line 5: not a line of the tracing library",
             "9 lines, 1 not readable, 1 session",
             "serial \"LAB7\", compatibility code 8 (model FS60), opened at 10:00:00.000, gone at 10:00:00.750",
             "captures: 1 (3 frame reads), touches: 1, fake-finger verdicts: 1",
             "ftrScanGetFrame system error 13 (invalid data), the library judged the finger fake: 1 call, first at line 6",
             "ftrScanGetFrame system error 31 (device not functioning: the scanner is gone), scanner error 0x0000001f: 1 call, first at line 8",
         })
        EXPECT_NE(run.output.find(expected), std::string::npos) << expected << "\n" << run.output;
}

// A file with no trace line at all answered "0 sessions" and success.
TEST(TraceSummary, AFileWithoutATraceLineIsRefused) {
    const std::string folder = root("summary-none");
    for (const char* text : {"", "not a trace log\nat all\n"}) {
        const std::string log = folder + "/notes.txt";
        std::ofstream(log, std::ios::binary) << text;
        const ToolRun run = runTool({"trace-summary", nativePath(log)}, folder + "/summary.txt");
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_NE(run.output.find("holds no line of the tracing library"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("0 sessions"), std::string::npos) << run.output;
    }
}

// The commands' own answers: where the scenario goes, a session that is
// not there, and a replay that would not play on the emulator.
TEST(TraceCommands, AnswerWithTheirOutcomeAndRefuseWhatWouldMislead) {
    const std::string folder = root("commands");
    const std::string log = folder + "/field.log";
    std::ofstream(log, std::ios::binary)
        << "2026-12-25T10:00:00.000Z pid 5 thread 50 ftrScanOpenDevice() = 0x0 error 1167\n"
           "2026-12-25T10:00:00.100Z pid 5 thread 50 ftrScanOpenDevice() = 0x30 error 1167\n";
    const std::string scenario = folder + "/field.scenario";
    ToolRun run = runTool({"trace-to-scenario", nativePath(log), "--out", nativePath(scenario)}, folder + "/1.txt");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("process 5 session 1: lines 1-2"), std::string::npos) << run.output;
    std::ifstream written(scenario);
    std::string first;
    std::getline(written, first);
    EXPECT_EQ(first, "# Converted by zocap trace-to-scenario from field.log");

    run = runTool({"trace-to-scenario", nativePath(log), "--session", "9"}, folder + "/2.txt");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("the log holds no session 9 of process 5"), std::string::npos) << run.output;

    run = runTool({"replay", nativePath(log), "--out", nativePath(folder + "/out")}, folder + "/3.txt");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.output.find("replay needs --scanner-lib"), std::string::npos) << run.output;

    run = runTool({"replay", nativePath(log), "--scanner-lib", nativePath(ZOCAP_TEST_PLUGIN)}, folder + "/4.txt");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("is not the scanner emulator"), std::string::npos) << run.output;

    // The log reads no frame: its host ran no capture, and neither does the replay.
    run = runTool({"replay", nativePath(log), "--timeout", "3", "--out", nativePath(folder + "/out"), "--plugin",
                   nativePath(ZOCAP_TEST_PLUGIN), "--scanner-lib", nativePath(ZOCAP_TEST_EMULATOR)},
                  folder + "/5.txt");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("event 21 sensor plugged"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("no capture started on Futr"), std::string::npos) << run.output;
}

const RoundTripCase kCases[] = {
    {"demo", "demo", 18.5, false},
    {"touches", ZOCAP_TEST_SCENARIO_DIR "/tool/touches.scenario", 7.5, false},
    {"touches_with_frames", ZOCAP_TEST_SCENARIO_DIR "/tool/touches.scenario", 7.5, true},
    {"example_two_touches", ZOCAP_TEST_SCENARIO_DIR "/example/two-touches.scenario", 3.2, false},
    {"release_two_touches", ZOCAP_TEST_SCENARIO_DIR "/release/two-touches.scenario", 3.2, false},
    {"field_answers", ZOCAP_TEST_SCENARIO_DIR "/trace/field-answers.scenario", 8.5, false},
};

INSTANTIATE_TEST_SUITE_P(Scenarios, RoundTrip, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RoundTripCase>& info) { return std::string(info.param.name); });

}  // namespace
