// A session traced, converted, replayed and traced again: both traces agree
// pass by pass, and the host sees the same events and images.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "support/FreshFolder.h"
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
    bool hostEdge;         // the log replayed keeps the plug-in's host edge
};

// The log without the plug-in's host edge, as a tracer alone writes it.
void writeScannerEdgeOnly(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    for (std::string line; std::getline(in, line);)
        if (line.find(" host: ") == std::string::npos && line.find(" callback: ") == std::string::npos)
            out << line << "\n";
}

// The images a replay of the host edge saved, in order.
std::vector<std::string> replayedImages(const std::string& folder) {
    std::vector<std::string> files;
    for (int n = 1; std::filesystem::is_regular_file(folder + "/image-" + std::to_string(n) + ".png"); ++n)
        files.push_back(folder + "/image-" + std::to_string(n) + ".png");
    return files;
}

std::string root(const std::string& name) { return freshFolder(ZOCAP_TEST_OUTPUT_ROOT, name).string(); }

std::vector<std::string> withLibraries(std::vector<std::string> arguments) {
    arguments.insert(arguments.end(),
                     {"--plugin", nativePath(ZOCAP_TEST_PLUGIN), "--scanner-lib", nativePath(ZOCAP_TEST_TRACER)});
    return arguments;
}

// Records a failure if the log has unreadable lines or does not hold exactly one session, but
// still returns, with an empty session if there is none. The caller goes on and reports its own
// differences too.
TraceSession onlySession(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    TraceLog log = readTraceLog(file);
    // GoogleTest evaluates the streamed text only when the check fails, so front() is never called
    // on an empty list.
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
    // The quality figure is the tool's own reading of the image, left out.
    static const std::regex image(
        R"(^\[ *[0-9.]+\] (.+?) image \d+ (\d+x\d+ [^,]+)(?:, quality -?\d+)?, (capture info [^,]*), saved (.*)$)");
    HostView view;
    for (const std::string& line : run.lines) {
        std::smatch match;
        if (std::regex_match(line, match, event)) {
            view.events.push_back(match[1].str() + " " + match[2].str());
        } else if (std::regex_match(line, match, image)) {
            view.events.push_back(match[1].str() + " image " + match[2].str() + ", " + match[3].str());
            view.imageFiles.push_back(match[4]);
        }
    }
    return view;
}

std::vector<unsigned char> pixelsOf(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as the
    // declaration of a function.
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    GreyImage image;
    std::string error;
    EXPECT_TRUE(decodeGreyPng(bytes, image, error)) << path << ": " << error;
    return image.pixels;
}

// Needs no state of its own; it only carries the case to the test body.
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
    const std::string replayedLog = c.hostEdge ? firstLog : folder + "/scanner-edge.log";
    if (!c.hostEdge) writeScannerEdgeOnly(firstLog, replayedLog);
    const ToolRun replayed =
        runTool(withLibraries({"replay", nativePath(replayedLog), "--out", nativePath(folder + "/replayed")}),
                folder + "/replayed.txt");
    ASSERT_EQ(replayed.exitCode, 0) << replayed.output;
    EXPECT_NE(replayed.output.find(c.hostEdge ? "the log has the host edge: the replay makes the traced host's"
                                              : "the log has no host edge"),
              std::string::npos)
        << replayed.output;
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

    const TraceSession replayedSession = onlySession(secondLog);
    const std::string difference = compareSessions(tracedSession, replayedSession);
    EXPECT_EQ(difference, "") << "traced " << firstLog << ", replayed " << secondLog;
    // Both edges call for call: the replay's host made the traced host's
    // calls and nothing else, and got the same callbacks.
    EXPECT_EQ(compareHostEdges(tracedSession, replayedSession), "")
        << "traced " << firstLog << ", replayed " << secondLog;

    const HostView before = hostView(traced);
    ASSERT_FALSE(before.events.empty()) << traced.output;
    const std::vector<std::string> afterImages =
        c.hostEdge ? replayedImages(folder + "/replayed") : hostView(replayed).imageFiles;
    if (!c.hostEdge) EXPECT_EQ(hostView(replayed).events, before.events) << replayed.output;
    ASSERT_EQ(afterImages.size(), before.imageFiles.size()) << replayed.output;
    if (!c.frames) return;
    for (size_t i = 0; i < before.imageFiles.size(); ++i)
        EXPECT_EQ(pixelsOf(afterImages[i]), pixelsOf(before.imageFiles[i])) << "image " << i + 1;
}

// Sessions of hosts that are not zocap, one of them on libraries that lack
// an entry point: traced with both edges, replayed, traced again, and
// compared call for call on both.
struct OtherHostCase {
    const char* name;
    const char* program;
    const char* seconds;  // the example host's wait for its images, or the field host's plan; empty: none
    const char* scenario;
    const char* lacking;  // the entry point the genuine library lacks; empty: none
};

class OtherHost : public ::testing::TestWithParam<OtherHostCase> {};

std::string genuineLibrary(const std::string& lacking) {
    return lacking.empty() ? std::string(ZOCAP_TEST_EMULATOR)
                           : std::string(ZOCAP_TEST_VARIANT_ROOT) + "/without-" + lacking + "/ftrScanAPI.dll";
}

// The tracer is found where a host finds the scanner library.
void putTracerOnTheSearchPath() {
    const std::string folder = nativePath(std::filesystem::path(ZOCAP_TEST_TRACER).parent_path().string());
#if defined(_WIN32)
    platformSetEnvironment("PATH", (folder + ";" + platformEnvironmentVariable("PATH")).c_str());
#else
    platformSetEnvironment("LD_LIBRARY_PATH", folder.c_str());
#endif
}

TEST_P(OtherHost, ReplayMakesTheHostsCallsAgainAndAgreesOnBothEdges) {
    const OtherHostCase& c = GetParam();
    const std::string folder = root(c.name);
    const std::string firstLog = folder + "/traced.log", secondLog = folder + "/replayed.log";
    putTracerOnTheSearchPath();
    platformSetEnvironment("ZOCAP_TRACE_LIBRARY", nativePath(genuineLibrary(c.lacking)).c_str());
    platformSetEnvironment("ZOCAP_TRACE_LOG", nativePath(firstLog).c_str());
    platformSetEnvironment("ZOCAP_TRACE_FRAMES", "");
    platformSetEnvironment("ZOCAP_EMULATOR_SCENARIO", nativePath(c.scenario).c_str());
    std::vector<std::string> arguments = {nativePath(ZOCAP_TEST_PLUGIN)};
    if (*c.seconds) arguments.push_back(c.seconds);
    const ToolRun traced = runProgram(c.program, arguments, folder + "/traced.txt");
    ASSERT_EQ(traced.exitCode, 0) << traced.output;

    platformSetEnvironment("ZOCAP_TRACE_LIBRARY", nativePath(ZOCAP_TEST_EMULATOR).c_str());
    platformSetEnvironment("ZOCAP_TRACE_LOG", nativePath(secondLog).c_str());
    platformSetEnvironment("ZOCAP_EMULATOR_SCENARIO", "");
    const ToolRun replayed =
        runTool(withLibraries({"replay", nativePath(firstLog), "--out", nativePath(folder + "/replayed")}),
                folder + "/replayed.txt");
    ASSERT_EQ(replayed.exitCode, 0) << replayed.output;
    EXPECT_NE(replayed.output.find("the log has the host edge"), std::string::npos) << replayed.output;
    if (*c.lacking) {
        std::ifstream scenario(folder + "/replayed/replay.scenario", std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(scenario)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find(std::string("lack ") + c.lacking), std::string::npos) << text;
    }

    const TraceSession tracedSession = onlySession(firstLog), replayedSession = onlySession(secondLog);
    EXPECT_FALSE(tracedSession.host.empty());
    // The summary reads both edges of the same log.
    const ToolRun summary = runTool({"trace-summary", nativePath(firstLog)}, folder + "/summary.txt");
    EXPECT_EQ(summary.exitCode, 0) << summary.output;
    EXPECT_NE(summary.output.find("    initialize: "), std::string::npos) << summary.output;
    if (std::string(c.program) == ZOCAP_TEST_FIELD_HOST)
        EXPECT_NE(summary.output.find("    destroy: 1 call;"), std::string::npos) << summary.output;
    EXPECT_NE(summary.output.find("status 21 x "), std::string::npos) << summary.output;
    EXPECT_EQ(compareSessions(tracedSession, replayedSession), "")
        << "traced " << firstLog << ", replayed " << secondLog;
    EXPECT_EQ(compareHostEdges(tracedSession, replayedSession), "")
        << "traced " << firstLog << ", replayed " << secondLog;
}

const OtherHostCase kOtherHosts[] = {
    {"field_host", ZOCAP_TEST_FIELD_HOST, "", ZOCAP_TEST_SCENARIO_DIR "/trace/field-host.scenario", ""},
    {"field_host_without_version", ZOCAP_TEST_FIELD_HOST, "", ZOCAP_TEST_SCENARIO_DIR "/trace/field-host.scenario",
     "ftrScanGetVersion"},
    {"field_host_unplugging", ZOCAP_TEST_FIELD_HOST, "unplugging",
     ZOCAP_TEST_SCENARIO_DIR "/trace/unplugging-host.scenario", ""},
#if defined(ZOCAP_TEST_EXAMPLE_HOST)
    {"example_host", ZOCAP_TEST_EXAMPLE_HOST, "20", ZOCAP_TEST_SCENARIO_DIR "/example/two-touches.scenario", ""},
    {"example_host_without_leds", ZOCAP_TEST_EXAMPLE_HOST, "20",
     ZOCAP_TEST_SCENARIO_DIR "/example/two-touches.scenario", "ftrScanSetDiodesStatus"},
#endif
};

INSTANTIATE_TEST_SUITE_P(Hosts, OtherHost, ::testing::ValuesIn(kOtherHosts),
                         [](const ::testing::TestParamInfo<OtherHostCase>& info) {
                             return std::string(info.param.name);
                         });

std::string fileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
}

// The text without the line holding what.
std::string withoutLineHolding(const std::string& text, const std::string& what) {
    const size_t at = text.find(what);
    if (at == std::string::npos) return text;
    const size_t begin = text.rfind('\n', at) + 1, end = text.find('\n', at);
    return text.substr(0, begin) + text.substr(end + 1);
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// The field host's session converted, its host steps edited by hand and
// replayed from the file: the replayed host edge is the edited one.
TEST(EditedScenario, ReplayMakesTheHostStepsAsEditedAndRefusesOneItCannotTake) {
    const std::string folder = root("edited_scenario");
    const std::string firstLog = folder + "/traced.log", secondLog = folder + "/replayed.log";
    putTracerOnTheSearchPath();
    platformSetEnvironment("ZOCAP_TRACE_LIBRARY", nativePath(ZOCAP_TEST_EMULATOR).c_str());
    platformSetEnvironment("ZOCAP_TRACE_LOG", nativePath(firstLog).c_str());
    platformSetEnvironment("ZOCAP_TRACE_FRAMES", "");
    platformSetEnvironment("ZOCAP_EMULATOR_SCENARIO",
                           nativePath(ZOCAP_TEST_SCENARIO_DIR "/trace/field-host.scenario").c_str());
    const ToolRun traced = runProgram(ZOCAP_TEST_FIELD_HOST, {nativePath(ZOCAP_TEST_PLUGIN)}, folder + "/traced.txt");
    ASSERT_EQ(traced.exitCode, 0) << traced.output;
    platformSetEnvironment("ZOCAP_TRACE_LOG", "");
    platformSetEnvironment("ZOCAP_EMULATOR_SCENARIO", "");
    const std::string converted = folder + "/converted.scenario";
    const ToolRun conversion =
        runTool({"trace-to-scenario", nativePath(firstLog), "--out", nativePath(converted)}, folder + "/converted.txt");
    ASSERT_EQ(conversion.exitCode, 0) << conversion.output;
    const std::string original = fileText(converted);
    ASSERT_NE(original.find("parameters=LFD_LEVEL%3D3 "), std::string::npos) << original;
    ASSERT_NE(original.find(" host h2 getVersionInfo "), std::string::npos) << original;

    // Another level, and no version query.
    const std::string edited =
        withoutLineHolding(replaced(original, "parameters=LFD_LEVEL%3D3 ", "parameters=LFD_LEVEL%3D2 "),
                           " host h2 getVersionInfo ");
    writeText(folder + "/edited.scenario", edited);
    platformSetEnvironment("ZOCAP_TRACE_LIBRARY", nativePath(ZOCAP_TEST_EMULATOR).c_str());
    platformSetEnvironment("ZOCAP_TRACE_LOG", nativePath(secondLog).c_str());
    const ToolRun replayed = runTool(withLibraries({"replay", "--scenario", nativePath(folder + "/edited.scenario"),
                                                    "--out", nativePath(folder + "/replayed")}),
                                     folder + "/replayed.txt");
    ASSERT_EQ(replayed.exitCode, 0) << replayed.output;
    EXPECT_NE(replayed.output.find("the replay makes the scenario's 11 host steps, from 3 threads"), std::string::npos)
        << replayed.output;

    const TraceSession tracedSession = onlySession(firstLog), replayedSession = onlySession(secondLog);
    std::vector<std::string> tracedCalls, replayedCalls, parameters;
    for (const HostEdgeLine& line : tracedSession.host)
        if (!line.callback && line.operation != "getVersionInfo") tracedCalls.push_back(line.operation);
    std::string text;
    for (const HostEdgeLine& line : replayedSession.host) {
        if (line.callback) continue;
        replayedCalls.push_back(line.operation);
        if (line.operation == "setParameters" && line.text("parameters", text)) parameters.push_back(text);
    }
    EXPECT_EQ(replayedCalls, tracedCalls) << "the host's calls but the one removed, in order";
    EXPECT_EQ(parameters, std::vector<std::string>{"LFD_LEVEL=2"});
    for (const TracedCall& call : replayedSession.calls)
        EXPECT_NE(call.entry, TracedEntry::ftrScanGetVersion) << "line " << call.line << ": a version query removed";

    // Removing the call others wait for leaves them naming none: refused
    // with the first such step's line, and nothing is run.
    const std::string damaged = withoutLineHolding(edited, " host h3 stopCapture ");
    writeText(folder + "/damaged.scenario", damaged);
    const size_t waiting = damaged.find(" host h1 finalize after=image:2");
    ASSERT_NE(waiting, std::string::npos) << damaged;
    const std::string line =
        std::to_string(std::count(damaged.begin(), damaged.begin() + static_cast<std::ptrdiff_t>(waiting), '\n') + 1);
    // The step it waits for is named by its log line, which depends on how
    // many scanner calls the traced run made first.
    const size_t then = damaged.find(" then=", waiting);
    ASSERT_LT(then, damaged.find('\n', waiting)) << damaged;
    const std::string waitedFor = damaged.substr(then + 1, damaged.find(' ', then + 1) - then - 1);
    platformSetEnvironment("ZOCAP_TRACE_LOG", nativePath(folder + "/refused.log").c_str());
    const ToolRun refused = runTool(withLibraries({"replay", "--scenario", nativePath(folder + "/damaged.scenario"),
                                                   "--out", nativePath(folder + "/refused")}),
                                    folder + "/refused.txt");
    platformSetEnvironment("ZOCAP_TRACE_LOG", "");
    EXPECT_EQ(refused.exitCode, 1) << refused.output;
    EXPECT_NE(refused.output.find("damaged.scenario: line " + line + ": " + waitedFor +
                                  " names no host step before it"),
              std::string::npos)
        << refused.output;
    EXPECT_FALSE(std::filesystem::exists(folder + "/refused.log")) << "the plug-in was not loaded";
}

// A host that runs late: its stop waits two seconds after an image that
// comes up to a pass late, while the finger is lifted at the stop's traced
// time. As in the log, the lift comes after the stop began: the capture
// never sees the finger go (the emulator timed it alone, and did).
TEST(EditedScenario, AScannerStepAfterAHostStepWaitsForItWhenTheHostRunsLate) {
    const std::string folder = root("late_host");
    const std::string scenario = folder + "/late.scenario";
    writeText(scenario,
              "at 0    attach serial=LATE width=256 height=360\n"
              "at 0    host h1 initialize\n"
              "at 0    host callback startCapture on=status21:1 sensor=FutrLATE context=1\n"
              "at 300  finger on\n"
              "at 2000 host h1 stopCapture after=image:1+2000 sensor=FutrLATE\n"
              "at 2000 finger off\n"
              "at 2800 host h1 finalize after=image:1+2800\n");
    platformSetEnvironment("ZOCAP_TRACE_LOG", "");
    platformSetEnvironment("ZOCAP_EMULATOR_SCENARIO", "");
    const ToolRun replayed =
        runTool({"replay", "--scenario", nativePath(scenario), "--out", nativePath(folder + "/replayed"), "--plugin",
                 nativePath(ZOCAP_TEST_PLUGIN), "--scanner-lib", nativePath(ZOCAP_TEST_EMULATOR)},
                folder + "/replayed.txt");
    EXPECT_EQ(replayed.exitCode, 0) << replayed.output;
    EXPECT_NE(replayed.output.find("callback image:1 256x360"), std::string::npos) << replayed.output;
    EXPECT_NE(replayed.output.find("h1 stopCapture answered 0 (scenario line 5)"), std::string::npos)
        << replayed.output;
    EXPECT_EQ(replayed.output.find("callback status10"), std::string::npos) << replayed.output;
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
    for (
        const char* expected : {
            "field.log, line 5: not a line of the tracing library",
            "9 lines, 1 not readable, 1 session",
            "serial \"LAB7\", compatibility code 8 (model FS60), opened at 10:00:00.000, gone at 10:00:00.750",
            "captures: 1 (3 frame reads), touches: 1, fake-finger verdicts: 1",
            "ftrScanGetFrame system error 13 (invalid data), the library judged the finger fake: 1 call, first at line 6",
            "ftrScanGetFrame system error 31 (device not functioning: the scanner is gone), scanner error 0x0000001f: 1 call, first at line 8",
            "host edge: none in the log",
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

    // The tracing library in front of a library that is not the emulator
    // (here the plug-in itself) would not play the replay either.
    platformSetEnvironment("ZOCAP_TRACE_LIBRARY", nativePath(ZOCAP_TEST_PLUGIN).c_str());
    run = runTool({"replay", nativePath(log), "--scanner-lib", nativePath(ZOCAP_TEST_TRACER)}, folder + "/4b.txt");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("is in front of '" + nativePath(ZOCAP_TEST_PLUGIN) +
                              "', which is not the scanner emulator"),
              std::string::npos)
        << run.output;
    platformSetEnvironment("ZOCAP_TRACE_LIBRARY", nativePath(ZOCAP_TEST_EMULATOR).c_str());

    // The log reads no frame: its host ran no capture, and neither does the replay.
    run = runTool({"replay", nativePath(log), "--timeout", "3", "--out", nativePath(folder + "/out"), "--plugin",
                   nativePath(ZOCAP_TEST_PLUGIN), "--scanner-lib", nativePath(ZOCAP_TEST_EMULATOR)},
                  folder + "/5.txt");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("event 21 sensor plugged"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("no capture started on Futr"), std::string::npos) << run.output;
}

const RoundTripCase kCases[] = {
    {"demo", "demo", 18.5, false, true},
    {"touches", ZOCAP_TEST_SCENARIO_DIR "/tool/touches.scenario", 7.5, false, true},
    {"touches_with_frames", ZOCAP_TEST_SCENARIO_DIR "/tool/touches.scenario", 7.5, true, true},
    {"example_two_touches", ZOCAP_TEST_SCENARIO_DIR "/example/two-touches.scenario", 3.2, false, true},
    {"release_two_touches", ZOCAP_TEST_SCENARIO_DIR "/release/two-touches.scenario", 3.2, false, true},
    {"field_answers", ZOCAP_TEST_SCENARIO_DIR "/trace/field-answers.scenario", 8.5, false, true},
    {"scanner_edge_only", ZOCAP_TEST_SCENARIO_DIR "/tool/touches.scenario", 7.5, true, false},
};

INSTANTIATE_TEST_SUITE_P(Scenarios, RoundTrip, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RoundTripCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
