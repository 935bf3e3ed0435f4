// The plug-in's own host edge in the trace log: with ZOCAP_TRACE_LOG set (by
// the test's environment, before the plug-in made its object), every host
// call and callback is one line the log reader takes, with no tracing
// library installed; with it unset the plug-in writes nothing at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "platform/diagnostics.h"
#include "tools/trace/TraceLogReader.h"

namespace {

class HostEdge : public EngineTest {};

std::string environment(const char* name) { return platformEnvironmentVariable(name); }

const HostEdgeLine* find(const TraceSession& session, const std::string& operation, int nth = 1) {
    for (const HostEdgeLine& line : session.host)
        if (line.operation == operation && --nth == 0) return &line;
    return nullptr;
}

const HostEdgeLine* last(const TraceSession& session, const std::string& operation) {
    const HostEdgeLine* found = nullptr;
    for (const HostEdgeLine& line : session.host)
        if (line.operation == operation) found = &line;
    return found;
}

TEST_F(HostEdge, EveryHostCallAndCallbackIsOneLineOfTheLog) {
    const std::string path = environment("ZOCAP_TRACE_LOG");
    ASSERT_FALSE(path.empty()) << "the test runs with ZOCAP_TRACE_LOG set";
    ASSERT_TRUE(bringUp(makeDevice(8, "EDGE0042", 17)));
    ASSERT_EQ(startCapture(sensorId), CAP_OK);
    emu.emuSetFinger(EMU_FINGER_REAL);
    ASSERT_TRUE(waitForImage());
    emu.emuSetFinger(EMU_FINGER_NONE);
    ASSERT_TRUE(waitForEvent(Channel::CaptureStatus, CAP_EVENT_FINGER_REMOVED));
    const TextResult serial = serialNumber(sensorId);
    const TextResult version = versionInfo(sensorId);
    const TextResult property = captureInfo(sensorId);
    EXPECT_EQ(capture->setParameters(sensorId.c_str(), "LFD_LEVEL=3"), CAP_OK);
    EXPECT_EQ(capture->setParameters("futr", "LFD_LEVEL=3"), CAP_ERR_WRONG_SENSOR);
    EXPECT_EQ(capture->stopCapture(sensorId.c_str()), CAP_OK);
    EXPECT_EQ(capture->reserved20(7, 8), CAP_ERR_NOT_SUPPORTED);
    finalize();

    std::ifstream file(platformFileSystemPath(path), std::ios::binary);
    const TraceLog log = readTraceLog(file);
    ASSERT_TRUE(log.problems.empty()) << "line " << log.problems.front().line << ": " << log.problems.front().message;
    ASSERT_EQ(log.sessions.size(), 1u);
    const TraceSession& session = log.sessions[0];
    EXPECT_TRUE(session.calls.empty()) << "no tracing library is installed";
    const uint64_t host = platformThreadId();

    struct Expected {
        const char* operation;
        int64_t result;
        std::string answer;
    };
    for (const Expected& expected :
         {Expected{"initialize", CAP_OK, ""}, Expected{"startCapture", CAP_OK, ""},
          Expected{"getSerialNumber", CAP_OK, serial.text}, Expected{"getVersionInfo", CAP_OK, version.text},
          Expected{"getCaptureInfo", CAP_OK, property.text}, Expected{"stopCapture", CAP_OK, ""},
          Expected{"reserved20", CAP_ERR_NOT_SUPPORTED, ""}, Expected{"finalize", CAP_OK, ""}}) {
        const HostEdgeLine* line = last(session, expected.operation);
        ASSERT_NE(line, nullptr) << expected.operation;
        EXPECT_FALSE(line->callback);
        EXPECT_EQ(line->thread, host) << expected.operation;
        EXPECT_TRUE(line->answered) << expected.operation;
        EXPECT_EQ(line->result, expected.result) << expected.operation;
        EXPECT_EQ(line->answer, expected.answer) << expected.operation;
        EXPECT_GE(line->micros, 0) << expected.operation;
    }
    std::string text;
    const HostEdgeLine* wrong = find(session, "setParameters", 2);
    ASSERT_NE(wrong, nullptr);
    EXPECT_EQ(wrong->result, CAP_ERR_WRONG_SENSOR);
    EXPECT_TRUE(wrong->text("sensorId", text));
    EXPECT_EQ(text, "futr");
    EXPECT_TRUE(wrong->text("parameters", text));
    EXPECT_EQ(text, "LFD_LEVEL=3");
    int64_t number = 0;
    const HostEdgeLine* reserved = find(session, "reserved20");
    ASSERT_NE(reserved, nullptr);
    EXPECT_TRUE(reserved->number("b", number));
    EXPECT_EQ(number, 8);

    // The fixture's image callback asks for the capture property: a host
    // call on the monitor thread, inside the callback.
    const HostEdgeLine* fromCallback = find(session, "getCaptureInfo");
    ASSERT_NE(fromCallback, nullptr);
    EXPECT_NE(fromCallback->thread, host);

    // The callbacks, on the monitor thread, in the order they were made.
    std::vector<std::string> callbacks;
    for (const HostEdgeLine& line : session.host) {
        if (!line.callback) continue;
        EXPECT_NE(line.thread, host) << line.line;
        EXPECT_FALSE(line.answered);
        int64_t event = 0;
        callbacks.push_back(line.number("event", event) ? line.operation + " " + std::to_string(event)
                                                        : line.operation);
        if (line.operation != "image") continue;
        EXPECT_TRUE(line.text("sensorId", text));
        EXPECT_EQ(text, sensorId);
        EXPECT_TRUE(line.number("width", number));
        EXPECT_EQ(number, 320);
        EXPECT_EQ(line.arguments.find("pixels"), std::string::npos) << "no image data in the log";
    }
    EXPECT_EQ(callbacks, (std::vector<std::string>{"status 21", "status 11", "image", "status 10"}));
}

std::vector<std::string> entriesOf(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Nothing is written anywhere: not to a log of the tracer's default name in
// the temporary folder (which the test's environment gives it alone where
// the system takes it from there), nor any other file in it.
TEST_F(HostEdge, WritesNothingWithTheVariableUnset) {
    ASSERT_TRUE(environment("ZOCAP_TRACE_LOG").empty()) << "the test runs with ZOCAP_TRACE_LOG unset";
    const std::filesystem::path folder = std::filesystem::temp_directory_path();
    const std::vector<std::string> before = entriesOf(folder);
    const std::filesystem::path tracerLog = folder / "ftrScanAPI-trace.log";
    std::error_code error;
    const auto logSize = std::filesystem::file_size(tracerLog, error);
    ASSERT_TRUE(bringUp(makeDevice(8, "EDGE0042")));
    ASSERT_EQ(startCapture(sensorId), CAP_OK);
    EXPECT_EQ(capture->stopCapture(sensorId.c_str()), CAP_OK);
    finalize();
    EXPECT_EQ(entriesOf(folder), before) << folder;
    std::error_code again;
    EXPECT_EQ(std::filesystem::file_size(tracerLog, again), logSize) << "the plug-in wrote to " << tracerLog;
}

}  // namespace
