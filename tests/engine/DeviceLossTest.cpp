// A scanner going away and coming back, and what must not be taken for that.
#include "EngineFixture.h"

namespace {
// Each loss code in kDeviceLossErrors gives one run, which passes it to the emulator as lossError.
class UnplugWhileIdleTest : public EngineTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(UnplugWhileIdleTest, ReportsUnpluggedClosesTheDeviceAndIdentifiesTheNextOne) {
    EmuDevice first = makeDevice(5, "IDLE0001");
    first.lossError = GetParam();
    ASSERT_TRUE(bringUp(first));

    emu.emuDetach();
    const std::optional<CallbackRecord> unplugged = waitForEvent(Channel::Status, CAP_EVENT_SENSOR_UNPLUGGED);
    ASSERT_TRUE(unplugged);
    EXPECT_EQ(unplugged->sensorId, "FutrIDLE0001") << "the unplugged event names the lost device";
    // The count is read straight after the unplugged event, without polling, so the device has to
    // be closed before that callback is made.
    EXPECT_EQ(emu.emuOpenHandles(), 0);

    // Same compatibility code but a different serial, so an id kept from the lost device would
    // show up as FutrIDLE0001 below.
    attach(makeDevice(5, "IDLE0002"));
    const std::optional<std::string> second = waitForPlugged(2);
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, "FutrIDLE0002");
    const Records records = timeline.snapshot();
    // Plugged, unplugged, plugged. The fatal assertion also guards the index used on the next
    // line.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1].event, CAP_EVENT_SENSOR_UNPLUGGED);
    EXPECT_EQ(countEvents(records, Channel::CaptureStatus, CAP_EVENT_FINGER_REMOVED), 0);
}

INSTANTIATE_TEST_SUITE_P(LossCodes, UnplugWhileIdleTest, ::testing::ValuesIn(kDeviceLossErrors));

using DeviceLossTest = EngineTest;

TEST_F(DeviceLossTest, UnplugDuringACaptureGivesRemovedThenUnpluggedAndTheReplugIsIdentifiedAfresh) {
    EmuDevice first = makeDevice(5, "AAAA1111", 55);
    first.lossError = kDeviceLossErrors[2];
    ASSERT_TRUE(bringUp(first));
    const std::string lostId = sensorId;
    ASSERT_EQ(startCapture(lostId), CAP_OK);
    emu.emuSetFinger(EMU_FINGER_REAL);
    ASSERT_TRUE(waitForImage(1));

    const size_t pausesBefore = pauses().size();
    emu.emuDetach();
    ASSERT_TRUE(runPass());
    ASSERT_GE(findEvent(timeline.snapshot(), Channel::Status, CAP_EVENT_SENSOR_UNPLUGGED), 0)
        << "the pass that meets the loss reports it";
    EXPECT_EQ(pauses().size(), pausesBefore + 1);
    EXPECT_EQ(pauses().back(), 100u) << "no pause after the loss: an open attempt follows at once, then its pause";
    Records records = timeline.snapshot();
    const int removedAt = findEvent(records, Channel::CaptureStatus, CAP_EVENT_FINGER_REMOVED);
    const int unpluggedAt = findEvent(records, Channel::Status, CAP_EVENT_SENSOR_UNPLUGGED);
    ASSERT_GE(removedAt, 0);
    EXPECT_LT(removedAt, unpluggedAt);
    EXPECT_EQ(records[static_cast<size_t>(removedAt)].sensorId, lostId);
    EXPECT_EQ(records[static_cast<size_t>(unpluggedAt)].sensorId, lostId);
    EXPECT_EQ(emu.emuOpenHandles(), 0);

    // Gone from the scanner side, still known by name; the capture stays marked.
    EXPECT_EQ(serialNumber(lostId).text, "AAAA1111");
    EXPECT_EQ(versionInfo(lostId).result, CAP_ERR_NOT_READY);
    EXPECT_EQ(captureInfo(lostId).result, CAP_ERR_NOT_READY);
    EXPECT_EQ(capture->setParameters(lostId.c_str(), ""), CAP_ERR_NOT_READY);
    EXPECT_EQ(startCapture(lostId), CAP_ERR_ALREADY_CAPTURING);

    // The replacement scanner's property cannot be read, so the text recorded
    // for the lost one stays.
    emu.emuSetFinger(EMU_FINGER_NONE);
    emu.emuFailCall("ftrScanGetProperty", -1);
    attach(makeDevice(5, "BBBB2222", 66));
    const std::optional<std::string> replugged = waitForPlugged(2);
    ASSERT_TRUE(replugged);
    EXPECT_EQ(*replugged, "FutrBBBB2222");
    EXPECT_EQ(serialNumber(*replugged).text, "BBBB2222");
    EXPECT_EQ(startCapture(*replugged), CAP_OK) << "identification ended the capture of the lost device";
    emu.emuSetFinger(EMU_FINGER_REAL);
    const std::optional<CallbackRecord> image = waitForImage(2);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->sensorId, *replugged);
    EXPECT_EQ(image->captureInfo, "SPOOF_SCORE=55");
    EXPECT_EQ(emu.emuOpenHandles(), 1);
}

// A host callback may itself fail a system call and leave a system error code
// such as 2 (file not found) behind on the monitor thread. That must not be
// read as the scanner having gone.
class StaleSystemErrorTest : public EngineTest {
protected:
    // The hook runs inside the callback on the calling thread, so the error code is left on the
    // thread that goes on to poll the scanner. Both arguments are captured by value because the
    // hook outlives this call.
    void leaveFileNotFoundIn(Channel channel, int32_t event) {
        setHook([channel, event](const CallbackRecord& record) {
            if (record.channel == channel && record.event == event) platformSetLastError(2);
        });
    }

    void expectStillPlugged() {
        ASSERT_TRUE(waitUntil([&] {
            return emu.emuCallCount("ftrScanGetFrame") + emu.emuCallCount("ftrScanIsFingerPresent") >= passes_ + 4;
        }));
        EXPECT_EQ(countEvents(timeline.snapshot(), Channel::Status, CAP_EVENT_SENSOR_UNPLUGGED), 0);
        EXPECT_EQ(emu.emuOpenHandles(), 1);
    }

    void markPasses() { passes_ = emu.emuCallCount("ftrScanGetFrame") + emu.emuCallCount("ftrScanIsFingerPresent"); }

    int32_t passes_ = 0;
};

TEST_F(StaleSystemErrorTest, LeftByThePluggedCallbackBeforeAnIdleFingerCheck) {
    // Installed before bringUp, because the plugged callback comes during it.
    leaveFileNotFoundIn(Channel::Status, CAP_EVENT_SENSOR_PLUGGED);
    ASSERT_TRUE(bringUp(makeDevice(5, "STALE001")));
    markPasses();
    expectStillPlugged();
}

TEST_F(StaleSystemErrorTest, LeftByTheRemovedCallbackAfterAFailedFrameRead) {
    ASSERT_TRUE(bringUp(makeDevice(5, "STALE002")));
    leaveFileNotFoundIn(Channel::CaptureStatus, CAP_EVENT_FINGER_REMOVED);
    ASSERT_EQ(startCapture(sensorId), CAP_OK);
    emu.emuSetFinger(EMU_FINGER_REAL);
    ASSERT_TRUE(waitForImage(1));
    emu.emuSetFinger(EMU_FINGER_NONE);
    ASSERT_TRUE(waitForEvent(Channel::CaptureStatus, CAP_EVENT_FINGER_REMOVED));
    markPasses();
    expectStillPlugged();
    emu.emuSetFinger(EMU_FINGER_REAL);
    EXPECT_TRUE(waitForImage(2)) << "the device still captures";
}

TEST_F(StaleSystemErrorTest, LeftByTheFakeFingerImageCallback) {
    ASSERT_TRUE(bringUp(makeDevice(5, "STALE003")));
    // Image records are matched by channel alone, so this hook leaves the error behind after every
    // image.
    setHook([](const CallbackRecord& record) {
        if (record.channel == Channel::Image) platformSetLastError(2);
    });
    emu.emuSetFinger(EMU_FINGER_FAKE);
    ASSERT_EQ(startCapture(sensorId), CAP_OK);
    ASSERT_TRUE(waitForImage(1));
    markPasses();
    expectStillPlugged();
    // A second image shows that the capture went on after the first stale error.
    EXPECT_GE(countImages(timeline.snapshot()), 2);
}
}  // namespace
