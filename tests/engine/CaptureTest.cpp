// Captures: what a touch, a lift and a fake finger deliver to the host, and
// what the LEDs show meanwhile.
#include <cstring>

#include "EngineFixture.h"

namespace {
// Index of the first LED call (green, red) at or after `from`, or -1.
int findLed(const std::vector<EmuLogEntry>& log, uint32_t green, uint32_t red, size_t from = 0) {
    for (size_t i = from; i < log.size(); ++i) {
        if (std::strcmp(log[i].entryPoint, "ftrScanSetDiodesStatus") == 0 && log[i].a == green && log[i].b == red) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

using CaptureTest = EngineTest;

TEST_F(CaptureTest, EachTouchGivesOnePlacedEventAndOneImageAndTheLedsFollowTheFinger) {
    const EmuDevice device = makeDevice(5, "TOUCH001", 4321);
    ASSERT_TRUE(bringUp(device));
    emu.emuClearLog();
    ASSERT_EQ(startCapture(sensorId), CAP_OK);
    ASSERT_TRUE(waitUntil([&] { return findLed(emulatorLog(), 0, 255) >= 0; }))
        << "the red LED is lit while waiting for a finger";

    emu.emuSetFinger(EMU_FINGER_REAL);
    ASSERT_TRUE(waitForImage(1));
    ASSERT_TRUE(waitForMoreCalls("ftrScanGetFrame", 3)) << "the finger stays on for a few passes";
    Records records = timeline.snapshot();
    EXPECT_EQ(countEvents(records, Channel::CaptureStatus, CAP_EVENT_FINGER_PLACED), 1);
    EXPECT_EQ(countImages(records), 1);
    EXPECT_EQ(countEvents(records, Channel::CaptureStatus, CAP_EVENT_FINGER_REMOVED), 0);

    const int placedAt = findEvent(records, Channel::CaptureStatus, CAP_EVENT_FINGER_PLACED);
    const int imageAt = findImage(records);
    ASSERT_GE(placedAt, 0);
    ASSERT_GT(imageAt, placedAt) << "the image follows the placed event";
    const CallbackRecord& image = records[static_cast<size_t>(imageAt)];
    EXPECT_EQ(image.sensorId, sensorId);
    EXPECT_EQ(image.width, device.width);
    EXPECT_EQ(image.height, device.height);
    EXPECT_EQ(image.xResolution, 500);
    EXPECT_EQ(image.yResolution, 500);
    EXPECT_TRUE(image.pixelsPresent);
    EXPECT_FALSE(image.pixelsAllZero) << "a real finger's frame reaches the host";
    EXPECT_EQ(image.captureInfoResult, CAP_OK);
    EXPECT_EQ(image.captureInfo, "SPOOF_SCORE=4321") << "the property is recorded before the image";

    // Property read, then green LED, then the event: in that order.
    std::vector<EmuLogEntry> log = emulatorLog();
    const int greenAt = findLed(log, 255, 0);
    ASSERT_GE(greenAt, 1);
    EXPECT_EQ(describe(log[static_cast<size_t>(greenAt) - 1]), "GetProperty(3,4321)");
    EXPECT_GT(records[static_cast<size_t>(placedAt)].emulatorLogSize, greenAt);
    for (size_t i = static_cast<size_t>(greenAt); i < log.size(); ++i) {
        EXPECT_NE(describe(log[i]), "SetDiodesStatus(0,255)") << "the LED stays green while the finger stays";
    }

    emu.emuSetFinger(EMU_FINGER_NONE);
    const std::optional<CallbackRecord> removed = waitForEvent(Channel::CaptureStatus, CAP_EVENT_FINGER_REMOVED);
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->sensorId, sensorId);
    const size_t liftedAt = static_cast<size_t>(removed->emulatorLogSize);
    ASSERT_TRUE(waitUntil([&] { return !ledCalls(liftedAt).empty(); }));
    EXPECT_EQ(ledCalls(liftedAt).front(), "0,255") << "lifting lights the red LED";

    emu.emuSetFinger(EMU_FINGER_REAL);
    ASSERT_TRUE(waitForImage(2)) << "a second touch is delivered too";
    records = timeline.snapshot();
    EXPECT_EQ(countEvents(records, Channel::CaptureStatus, CAP_EVENT_FINGER_PLACED), 2);

    // Stopping with the finger on raises no removed event; idle passes then
    // switch both LEDs off.
    ASSERT_EQ(capture->stopCapture(sensorId.c_str()), CAP_OK);
    const int32_t framesAtStop = emu.emuCallCount("ftrScanGetFrame");
    ASSERT_TRUE(waitForMoreCalls("ftrScanIsFingerPresent", 2));
    EXPECT_EQ(emu.emuCallCount("ftrScanGetFrame"), framesAtStop) << "the stop takes effect at the next pass";
    ASSERT_FALSE(ledCalls().empty());
    EXPECT_EQ(ledCalls().back(), "0,0");
    records = timeline.snapshot();
    EXPECT_EQ(countEvents(records, Channel::CaptureStatus, CAP_EVENT_FINGER_REMOVED), 1);
    EXPECT_EQ(countImages(records), 2);
    EXPECT_EQ(countEvents(records, Channel::Status, CAP_EVENT_SENSOR_UNPLUGGED), 0);
}

TEST_F(CaptureTest, FakeFingerGivesAllZeroImagesOfTheUsualSizeAndNoPlacedEvent) {
    const EmuDevice device = makeDevice(5, "FAKE0001", 777);
    ASSERT_TRUE(bringUp(device));
    emu.emuSetFinger(EMU_FINGER_FAKE);
    ASSERT_EQ(startCapture(sensorId), CAP_OK);
    ASSERT_TRUE(waitForImage(2)) << "every pass with the fake finger gives an image";

    Records records = timeline.snapshot();
    EXPECT_EQ(countEvents(records, Channel::CaptureStatus, CAP_EVENT_FINGER_PLACED), 0);
    EXPECT_EQ(countEvents(records, Channel::CaptureStatus, CAP_EVENT_FINGER_REMOVED), 0);
    for (const CallbackRecord& record : records) {
        if (record.channel != Channel::Image) continue;
        EXPECT_EQ(record.width, device.width);
        EXPECT_EQ(record.height, device.height);
        EXPECT_TRUE(record.pixelsPresent);
        EXPECT_TRUE(record.pixelsAllZero);
        EXPECT_EQ(record.captureInfo, "FAKE_FINGER_DETECTED=777");
    }
    EXPECT_EQ(captureInfo(sensorId).text, "FAKE_FINGER_DETECTED=777");
    EXPECT_LT(findLed(emulatorLog(), 255, 0), 0) << "a fake finger never lights the green LED";

    // The fake finger left no touch behind: a real one is placed afresh.
    emu.emuSetFinger(EMU_FINGER_REAL);
    ASSERT_TRUE(waitUntil([&] {
        const Records r = timeline.snapshot();
        const int placed = findEvent(r, Channel::CaptureStatus, CAP_EVENT_FINGER_PLACED);
        return placed >= 0 && static_cast<size_t>(placed) + 1 < r.size();
    }));
    records = timeline.snapshot();
    const CallbackRecord& image =
        records[static_cast<size_t>(findEvent(records, Channel::CaptureStatus, CAP_EVENT_FINGER_PLACED)) + 1];
    ASSERT_EQ(image.channel, Channel::Image);
    EXPECT_FALSE(image.pixelsAllZero);
    EXPECT_EQ(image.captureInfo, "SPOOF_SCORE=777");
}

TEST_F(CaptureTest, WithoutAnImageCallbackEventsAndThePropertyStillCome) {
    ASSERT_TRUE(bringUp(makeDevice(5, "NOIMAGE1", 31337)));
    ASSERT_EQ(startCapture(sensorId, false), CAP_OK);

    emu.emuSetFinger(EMU_FINGER_REAL);
    ASSERT_TRUE(waitForEvent(Channel::CaptureStatus, CAP_EVENT_FINGER_PLACED));
    emu.emuSetFinger(EMU_FINGER_NONE);
    ASSERT_TRUE(waitForEvent(Channel::CaptureStatus, CAP_EVENT_FINGER_REMOVED));
    emu.emuSetFinger(EMU_FINGER_FAKE);
    EXPECT_TRUE(waitUntil([&] { return captureInfo(sensorId).text == "FAKE_FINGER_DETECTED=31337"; }));

    const Records records = timeline.snapshot();
    EXPECT_EQ(countImages(records), 0);
    EXPECT_EQ(countEvents(records, Channel::CaptureStatus, CAP_EVENT_FINGER_PLACED), 1);
}
}  // namespace
