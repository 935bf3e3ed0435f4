// The plug-in with and without the tracer in front of the emulator: one
// scripted session (plug, touch, lift, fake finger, information, unplug)
// written down as what the host saw and what the scanner was asked to do.
// The run without the tracer leaves its transcript for the run with it,
// which must match it and whose log must show every call the emulator got.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "TraceLogReader.h"

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

const char* channelName(Channel channel) {
    switch (channel) {
        case Channel::Status: return "status";
        case Channel::CaptureStatus: return "capture";
        case Channel::Image: return "image";
    }
    return "?";
}

std::string describeRecord(const CallbackRecord& record) {
    std::string text = std::string(channelName(record.channel)) + " " + record.sensorId;
    if (record.channel != Channel::Image) return text + " event " + std::to_string(record.event);
    return text + " " + std::to_string(record.width) + "x" + std::to_string(record.height) + " at " +
           std::to_string(record.xResolution) + "x" + std::to_string(record.yResolution) + " digest " +
           std::to_string(record.pixelDigest) + " info " + record.captureInfo;
}

// The loop repeats itself at every pass while nothing changes: how often
// depends on the machine, so a run of the same one, two or three steps
// counts once.
void addCollapsed(std::vector<std::string>& out, const std::string& line) {
    out.push_back(line);
    for (size_t period = 1; period <= 3; ++period) {
        while (out.size() >= 2 * period && std::equal(out.end() - static_cast<std::ptrdiff_t>(period), out.end(),
                                                      out.end() - static_cast<std::ptrdiff_t>(2 * period)))
            out.erase(out.end() - static_cast<std::ptrdiff_t>(period), out.end());
    }
}

bool hasCall(const std::vector<std::string>& calls, const std::string& call, size_t from) {
    return std::find(calls.begin() + static_cast<std::ptrdiff_t>(std::min(from, calls.size())), calls.end(), call) !=
           calls.end();
}

std::vector<std::string> readLines(const std::string& path) {
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

const char* const kEntryPoints[] = {
#define EQUIVALENCE_ENTRY_NAME(result, name, params, args) #name,
    FTR_SCAN_ENTRY_POINTS(EQUIVALENCE_ENTRY_NAME)
#undef EQUIVALENCE_ENTRY_NAME
};

// The tracer between the plug-in as shipped and the emulator, in real time.
class TracerEquivalence : public EngineTest {
protected:
    TracerEquivalence() : EngineTest(Pacing::RealTime) {}
    // Each step waits until the loop has acted on the one before, so both
    // runs see the same steps whatever the machine's pace.
    void runSession() {
        const EmuDevice device = makeDevice(5, "EQUIV0001", 77);
        ASSERT_TRUE(bringUp(device));
        ASSERT_TRUE(waitForMoreCalls("ftrScanIsFingerPresent", 2)) << "an idle pass, LEDs off";
        const size_t beforeCapture = loggedCalls().size();
        ASSERT_EQ(startCapture(sensorId), CAP_OK);
        ASSERT_TRUE(waitUntil([&] { return hasCall(loggedCalls(), "SetDiodesStatus(0,255)", beforeCapture); }))
            << "a capture pass waiting for a finger";
        emu.emuSetFinger(EMU_FINGER_REAL);
        ASSERT_TRUE(waitForImage(1));
        ASSERT_TRUE(waitForMoreCalls("ftrScanGetFrame", 2));
        emu.emuSetFinger(EMU_FINGER_NONE);
        ASSERT_TRUE(waitForEvent(Channel::CaptureStatus, CAP_EVENT_FINGER_REMOVED));
        ASSERT_TRUE(waitForMoreCalls("ftrScanGetFrame", 2));
        emu.emuSetFinger(EMU_FINGER_FAKE);
        ASSERT_TRUE(waitForImage(2));
        emu.emuSetFinger(EMU_FINGER_NONE);
        ASSERT_TRUE(waitForMoreCalls("ftrScanGetFrame", 2));
        information.push_back("version " + versionInfo(sensorId).text);
        information.push_back("serial " + serialNumber(sensorId).text);
        emu.emuDetach();
        ASSERT_TRUE(waitForEvent(Channel::Status, CAP_EVENT_SENSOR_UNPLUGGED));
        finalize();
    }

    std::vector<std::string> transcript() const {
        std::vector<std::string> lines;
        for (const CallbackRecord& record : timeline.snapshot()) addCollapsed(lines, describeRecord(record));
        for (const std::string& text : information) lines.push_back(text);
        for (const std::string& call : loggedCalls()) addCollapsed(lines, "scanner " + call);
        for (const char* name : kEntryPoints)
            if (emu.emuCallCount(name) > 0) lines.push_back(std::string("called ") + name);
        return lines;
    }

    std::vector<std::string> information;
};

TEST_F(TracerEquivalence, SessionLooksTheSameToHostAndScanner) {
    runSession();
    if (HasFatalFailure()) return;
    const std::vector<std::string> lines = transcript();
    std::ofstream(environment("ZOCAP_TRANSCRIPT")) << [&] {
        std::string text;
        for (const std::string& line : lines) text += line + "\n";
        return text;
    }();

    const std::string direct = environment("ZOCAP_DIRECT_TRANSCRIPT");
    if (direct.empty()) return;  // the run without the tracer
    EXPECT_EQ(lines, readLines(direct));

    const TraceLogContents log = readTraceLog(environment("ZOCAP_TRACE_LOG"));
    EXPECT_TRUE(log.unreadable.empty()) << log.unreadable.front();
    std::map<std::string, int> logged = callsPerEntryPoint(log);
    for (const char* name : kEntryPoints)
        EXPECT_EQ(logged[name], emu.emuCallCount(name)) << name << ": lines in the log against calls made";
}

}  // namespace
