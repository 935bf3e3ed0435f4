// With OVERRIDE_DEFAULT_LED the host owns the LEDs: the loop lights green at
// the first frame of a touch and otherwise leaves them alone.
#include "EngineFixture.h"

namespace {
using OverrideLedTest = EngineTest;

TEST_F(OverrideLedTest, OnlyTheGreenOnCallAtEachFirstFrameIsMade) {
    ASSERT_TRUE(bringUp(makeDevice(5, "OVERRIDE")));
    ASSERT_EQ(capture->setParameters(sensorId.c_str(), "OVERRIDE_DEFAULT_LED=1"), CAP_OK);
    // A pass begun after the change sees it; every earlier LED call is
    // logged before that pass starts, so clearing here leaves none behind.
    ASSERT_TRUE(waitForMoreCalls("ftrScanIsFingerPresent", 1));
    emu.emuClearLog();

    ASSERT_EQ(startCapture(sensorId), CAP_OK);
    ASSERT_TRUE(waitForMoreCalls("ftrScanGetFrame", 2)) << "waiting passes";
    emu.emuSetFinger(EMU_FINGER_REAL);
    ASSERT_TRUE(waitForImage(1));
    ASSERT_TRUE(waitForMoreCalls("ftrScanGetFrame", 2)) << "passes with the finger on";
    emu.emuSetFinger(EMU_FINGER_NONE);
    ASSERT_TRUE(waitForEvent(Channel::CaptureStatus, CAP_EVENT_FINGER_REMOVED));
    ASSERT_TRUE(waitForMoreCalls("ftrScanGetFrame", 2)) << "passes after the lift";
    emu.emuSetFinger(EMU_FINGER_REAL);
    ASSERT_TRUE(waitForImage(2));
    ASSERT_EQ(capture->stopCapture(sensorId.c_str()), CAP_OK);
    ASSERT_TRUE(waitForMoreCalls("ftrScanIsFingerPresent", 2)) << "idle passes";

    EXPECT_EQ(ledCalls(), (std::vector<std::string>{"255,0", "255,0"}));
    const Records records = timeline.snapshot();
    const size_t total = ledCalls().size();
    for (int touch = 1; touch <= 2; ++touch) {
        const int placedAt = findEvent(records, Channel::CaptureStatus, CAP_EVENT_FINGER_PLACED, touch);
        ASSERT_GE(placedAt, 0);
        const size_t logAtPlaced = static_cast<size_t>(records[static_cast<size_t>(placedAt)].emulatorLogSize);
        EXPECT_EQ(total - ledCalls(logAtPlaced).size(), static_cast<size_t>(touch))
            << "the green LED of touch " << touch << " is lit before its placed event";
    }

    // Finalize makes no LED call either.
    finalize();
    EXPECT_EQ(ledCalls().size(), 2u);
}

TEST_F(OverrideLedTest, ClearingTheOverrideGivesTheLedsBackToTheLoop) {
    ASSERT_TRUE(bringUp(makeDevice(5, "OVERRID2")));
    ASSERT_EQ(capture->setParameters(sensorId.c_str(), "OVERRIDE_DEFAULT_LED=1"), CAP_OK);
    ASSERT_TRUE(waitForMoreCalls("ftrScanIsFingerPresent", 1));
    emu.emuClearLog();
    ASSERT_TRUE(waitForMoreCalls("ftrScanIsFingerPresent", 2));
    EXPECT_TRUE(ledCalls().empty()) << "idle passes leave the LEDs alone";

    ASSERT_EQ(capture->setParameters(sensorId.c_str(), "OVERRIDE_DEFAULT_LED=0"), CAP_OK);
    ASSERT_TRUE(waitUntil([&] { return !ledCalls().empty(); }));
    EXPECT_EQ(ledCalls().front(), "0,0");
    finalize();
    ASSERT_FALSE(loggedCalls().empty());
    EXPECT_EQ(loggedCalls().back(), "SetDiodesStatus(0,0)") << "the exit switches the LEDs off again";
}
}  // namespace
