// The loop's named state through a device's life, pass by pass: each step
// changes the world (the scanner or the host's calls) while the loop waits,
// lets it make one pass, and checks the state it is in, the pass it made
// (the entry points called) and the pause that ended it.
#include <map>
#include <string>
#include <vector>

#include "EngineFixture.h"

namespace {

const char* const kPassEntryPoints[] = {"ftrScanOpenDevice", "ftrScanIsFingerPresent", "ftrScanGetFrame"};

class LoopStateTest;

struct PassStep {
    const char* what;
    // Run while the loop waits, before the pass; may be empty.
    void (*act)(LoopStateTest& test);
    LoopState after;
    // How often each of kPassEntryPoints is called in the pass.
    std::vector<int> calls;
    uint32_t pause;
};

class LoopStateTest : public EngineTest {
public:
    void attachDefault() { attach(emu.defaultDevice()); }
    void startWithPluggedId() { ASSERT_EQ(startCapture(sensorId), CAP_OK); }
    void stopWithPluggedId() { ASSERT_EQ(capture->stopCapture(sensorId.c_str()), CAP_OK); }
    void setFinger(int32_t state) { emu.emuSetFinger(state); }
    void detach() { emu.emuDetach(); }

protected:
    std::map<std::string, int32_t> passCalls() const {
        std::map<std::string, int32_t> counts;
        for (const char* name : kPassEntryPoints) counts[name] = emu.emuCallCount(name);
        return counts;
    }
    void run(const std::vector<PassStep>& steps) {
        for (const PassStep& step : steps) {
            SCOPED_TRACE(step.what);
            if (step.act) step.act(*this);
            const std::map<std::string, int32_t> before = passCalls();
            const size_t pausesBefore = pauses().size();
            ASSERT_TRUE(runPass());
            EXPECT_EQ(ownCapture()->loopState(), step.after);
            for (size_t i = 0; i < step.calls.size(); ++i) {
                const char* name = kPassEntryPoints[i];
                EXPECT_EQ(emu.emuCallCount(name) - before.at(name), step.calls[i]) << name;
            }
            ASSERT_EQ(pauses().size(), pausesBefore + 1) << "one pass, one pause";
            EXPECT_EQ(pauses().back(), step.pause);
        }
    }
    void rememberPluggedId() {
        const std::optional<CallbackRecord> plugged = waitForEvent(Channel::Status, CAP_EVENT_SENSOR_PLUGGED);
        ASSERT_TRUE(plugged);
        sensorId = plugged->sensorId;
    }
};

void attached(LoopStateTest& test) { test.attachDefault(); }
void started(LoopStateTest& test) { test.startWithPluggedId(); }
void stopped(LoopStateTest& test) { test.stopWithPluggedId(); }
void fingerOn(LoopStateTest& test) { test.setFinger(EMU_FINGER_REAL); }
void fingerOff(LoopStateTest& test) { test.setFinger(EMU_FINGER_NONE); }
void detached(LoopStateTest& test) { test.detach(); }

TEST_F(LoopStateTest, EachPassIsThatOfTheStateItBeganInAndEndsInItsPause) {
    EXPECT_EQ(ownCapture()->loopState(), LoopState::NoDevice);
    initialize();
    EXPECT_EQ(ownCapture()->loopState(), LoopState::NoDevice);
    EXPECT_EQ(pauses(), std::vector<uint32_t>{100}) << "the first open found no scanner";

    //        open   finger frame
    run({
        {"attached: identified, then at once an idle pass", attached, LoopState::Idle, {1, 1, 0}, 250},
        {"idle", nullptr, LoopState::Idle, {0, 1, 0}, 250},
    });
    ASSERT_NO_FATAL_FAILURE(rememberPluggedId());
    run({
        {"capture started: waiting for a finger", started, LoopState::CapturingNoFinger, {0, 0, 1}, 250},
        {"still waiting", nullptr, LoopState::CapturingNoFinger, {0, 0, 1}, 250},
        {"a finger", fingerOn, LoopState::FingerReported, {0, 0, 1}, 250},
        {"the finger stays", nullptr, LoopState::FingerReported, {0, 0, 1}, 250},
        {"lifted", fingerOff, LoopState::CapturingNoFinger, {0, 0, 1}, 250},
        {"capture stopped", stopped, LoopState::Idle, {0, 1, 0}, 250},
        {"unplugged: the loss, then at once an open finding nothing", detached, LoopState::NoDevice, {1, 1, 0}, 100},
        {"no scanner", nullptr, LoopState::NoDevice, {1, 0, 0}, 100},
        {"plugged again", attached, LoopState::Idle, {1, 1, 0}, 250},
    });

    finalize();
    EXPECT_EQ(ownCapture()->loopState(), LoopState::NoDevice) << "the loop's exit leaves no device";
}

}  // namespace
