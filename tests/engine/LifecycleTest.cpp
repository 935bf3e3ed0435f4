// When a capture takes effect, and how the monitor loop ends.
#include <atomic>
#include <memory>

#include "EngineFixture.h"
#include "ThreadCount.h"

namespace {
using LifecycleTest = EngineTest;

// The capture is started in the gap between one scanner's unplugged event and the next one's
// plugged event. It is accepted, yet identifying the new scanner must clear it, so the host has to
// start again with the new id.
TEST_F(LifecycleTest, CaptureStartedBeforeThePluggedEventIsClearedByIdentification) {
    ASSERT_TRUE(bringUp(makeDevice(5, "EARLY001")));
    const std::string lostId = sensorId;
    emu.emuDetach();
    ASSERT_TRUE(waitForEvent(Channel::Status, CAP_EVENT_SENSOR_UNPLUGGED));
    ASSERT_EQ(startCapture(lostId), CAP_OK) << "accepted with the lost device's id";

    // The finger rests on the sensor before the new scanner is attached, so a capture that
    // survived would show itself at once by a frame read and a placed event.
    emu.emuSetFinger(EMU_FINGER_REAL);
    attach(makeDevice(5, "EARLY002"));
    // The timeline keeps the whole test's events, so EARLY001 accounts for the first plugged event
    // and EARLY002 for the second.
    const std::optional<std::string> id = waitForPlugged(2);
    ASSERT_TRUE(id);
    // Idle passes with the finger on: the capture did not carry over.
    ASSERT_TRUE(waitForMoreCalls("ftrScanIsFingerPresent", 2));
    EXPECT_EQ(emu.emuCallCount("ftrScanGetFrame"), 0);
    EXPECT_EQ(countEvents(timeline.snapshot(), Channel::CaptureStatus, CAP_EVENT_FINGER_PLACED), 0);

    ASSERT_EQ(startCapture(*id), CAP_OK) << "no capture is running any more";
    EXPECT_TRUE(waitForEvent(Channel::CaptureStatus, CAP_EVENT_FINGER_PLACED));
}

TEST_F(LifecycleTest, StartCaptureFromThePluggedCallbackTakesEffectAtOnce) {
    auto startResult = std::make_shared<std::atomic<int32_t>>(1);
    auto fingerChecksAtPlaced = std::make_shared<std::atomic<int32_t>>(-1);
    setHook([this, startResult, fingerChecksAtPlaced](const CallbackRecord& record) {
        if (record.channel == Channel::Status && record.event == CAP_EVENT_SENSOR_PLUGGED) {
            *startResult = startCapture(record.sensorId);
        } else if (record.channel == Channel::CaptureStatus && record.event == CAP_EVENT_FINGER_PLACED) {
            *fingerChecksAtPlaced = emu.emuCallCount("ftrScanIsFingerPresent");
        }
    });
    emu.emuSetFinger(EMU_FINGER_REAL);
    ASSERT_TRUE(bringUp(makeDevice(5, "INSIDE01")));
    ASSERT_TRUE(waitForImage(1));
    EXPECT_EQ(startResult->load(), CAP_OK);
    EXPECT_EQ(fingerChecksAtPlaced->load(), 0) << "the pass after the plugged event is a capture pass";
    EXPECT_EQ(pauses().front(), 250u) << "and it follows the plugged event without a pause";
}

// Also in real time: the real pacer's pause must end at finalize's stop.
class FinalizeDuringACaptureTest : public EngineTest, public ::testing::WithParamInterface<Pacing> {
protected:
    FinalizeDuringACaptureTest() : EngineTest(GetParam()) {}
};

INSTANTIATE_TEST_SUITE_P(Pacings, FinalizeDuringACaptureTest, ::testing::Values(Pacing::LockStep, Pacing::RealTime),
                         [](const ::testing::TestParamInfo<Pacing>& info) {
                             return std::string(info.param == Pacing::LockStep ? "LockStep" : "RealTime");
                         });

TEST_P(FinalizeDuringACaptureTest, SwitchesTheLedsOffClosesAndAllowsAFreshStart) {
    ASSERT_TRUE(bringUp(makeDevice(5, "FINAL001")));
    ASSERT_EQ(startCapture(sensorId), CAP_OK);
    emu.emuSetFinger(EMU_FINGER_REAL);
    ASSERT_TRUE(waitForImage(1));

    finalize();
    EXPECT_EQ(emu.emuOpenHandles(), 0);
    ASSERT_FALSE(loggedCalls().empty());
    EXPECT_EQ(loggedCalls().back(), "SetDiodesStatus(0,0)") << "the LEDs go off before the device closes";
    const Records atFinalize = timeline.snapshot();
    EXPECT_EQ(countEvents(atFinalize, Channel::CaptureStatus, CAP_EVENT_FINGER_REMOVED), 0);
    EXPECT_EQ(capture->stopCapture(sensorId.c_str()), CAP_ERR_NOT_READY);

    // A new initialize runs the loop afresh on the same scanner.
    initialize();
    ASSERT_TRUE(waitForPlugged(2));
    EXPECT_EQ(startCapture(sensorId), CAP_OK);
    EXPECT_TRUE(waitForImage(2));
}

// Both callbacks run on the monitor thread, where a finalize that waited for the loop to end would
// wait for itself. The refusal must leave the loop running and the scanner open.
TEST_F(LifecycleTest, FinalizeFromInsideACallbackIsRefusedAndTheLoopGoesOn) {
    auto fromPlugged = std::make_shared<std::atomic<int32_t>>(1);
    auto fromImage = std::make_shared<std::atomic<int32_t>>(1);
    setHook([this, fromPlugged, fromImage](const CallbackRecord& record) {
        if (record.channel == Channel::Status && record.event == CAP_EVENT_SENSOR_PLUGGED) {
            *fromPlugged = capture->finalize();
        } else if (record.channel == Channel::Image) {
            *fromImage = capture->finalize();
        }
    });
    ASSERT_TRUE(bringUp(makeDevice(5, "INSIDE02")));
    ASSERT_EQ(startCapture(sensorId), CAP_OK);
    emu.emuSetFinger(EMU_FINGER_REAL);
    ASSERT_TRUE(waitForImage(1));
    emu.emuSetFinger(EMU_FINGER_NONE);
    EXPECT_TRUE(waitForEvent(Channel::CaptureStatus, CAP_EVENT_FINGER_REMOVED)) << "the loop went on";
    EXPECT_EQ(fromPlugged->load(), CAP_ERR_CALLER_IS_MONITOR);
    EXPECT_EQ(fromImage->load(), CAP_ERR_CALLER_IS_MONITOR);
    EXPECT_EQ(emu.emuOpenHandles(), 1);
}

TEST_F(LifecycleTest, FinalizeAfterTheLoopHaltedOnUnreadableDeviceInformationReturnsAtOnce) {
    // The failure is set before the loop starts, so the very first identification meets it. One
    // open and one information call in the counts below mean that the loop does not retry.
    emu.emuFailCall("ftrScanGetDeviceInfo", -1);
    attach(makeDevice(5, "HALTED01"));
    // Read before initialize, so that falling back to this number means the monitor thread is
    // gone.
    const int threadsBefore = threadCountBaseline();
    initialize();
    ASSERT_TRUE(threadCountFallsTo(threadsBefore)) << "the halted loop's thread has ended";
    EXPECT_EQ(emu.emuOpenHandles(), 0);
    EXPECT_EQ(emu.emuCallCount("ftrScanOpenDevice"), 1);
    EXPECT_EQ(emu.emuCallCount("ftrScanGetDeviceInfo"), 1);
    EXPECT_TRUE(timeline.snapshot().empty()) << "no event is raised";
    EXPECT_TRUE(ledCalls().empty()) << "no LED call is made";

    // Still initialized, with the generic id written.
    EXPECT_EQ(startCapture("Futronic"), CAP_OK);
    EXPECT_EQ(serialNumber("Futronic").result, CAP_ERR_NOT_SUPPORTED);
    finalize();
}
}  // namespace
