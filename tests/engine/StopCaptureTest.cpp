// A stop that means stopped: once stopCapture returns on a host thread, no
// callback of that capture runs or will run, so a host may free what its
// callbacks use.
#include <condition_variable>
#include <mutex>

#include "EngineFixture.h"
#include "support/Eventually.h"

namespace {

using StopCaptureTest = EngineTest;

// A host thread's stop meeting a callback under way on the monitor thread:
// real threads, in real time.
class StopCaptureOnAHostThreadTest : public EngineTest {
protected:
    StopCaptureOnAHostThreadTest() : EngineTest(Pacing::RealTime) {}
};

TEST_F(StopCaptureOnAHostThreadTest, ItReturnsOnlyOnceTheCaptureMakesNoMoreCallbacks) {
    ASSERT_TRUE(bringUp(makeDevice(5, "STOP0001")));
    std::mutex mutex;
    std::condition_variable changed;
    bool placedRunning = false;
    bool stopReturned = false;
    bool stopReturnedDuringPlaced = false;
    setHook([&](const CallbackRecord& record) {
        if (record.channel != Channel::CaptureStatus || record.event != CAP_EVENT_FINGER_PLACED) return;
        std::unique_lock<std::mutex> lock(mutex);
        placedRunning = true;
        changed.notify_all();
        // A stop that waits for this callback cannot return meanwhile; one
        // that does not returns at once, well within this bound.
        changed.wait_for(lock, std::chrono::seconds(1), [&] { return stopReturned; });
        stopReturnedDuringPlaced = stopReturned;
    });
    ASSERT_EQ(startCapture(sensorId), CAP_OK);
    emu.emuSetFinger(EMU_FINGER_REAL);
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, kEventuallyTimeout, [&] { return placedRunning; }));
    }
    const int32_t stopped = capture->stopCapture(sensorId.c_str());
    const int imagesWhenStopped = countImages(timeline.snapshot());
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopReturned = true;
        changed.notify_all();
    }
    EXPECT_EQ(stopped, CAP_OK);
    // The pass that raised event 11 is over once the next one checks the
    // finger, as an idle pass does.
    ASSERT_TRUE(waitForMoreCalls("ftrScanIsFingerPresent", 1));
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_FALSE(stopReturnedDuringPlaced) << "stopCapture returned while its capture's callback still ran";
    EXPECT_EQ(imagesWhenStopped, 0);
    EXPECT_EQ(countImages(timeline.snapshot()), 0) << "an image came after stopCapture returned";
}

// On the monitor thread the callback itself is the caller: the stop returns
// at once, and the rest of the pass goes on as it always has.
TEST_F(StopCaptureTest, FromTheCapturesOwnCallbackItReturnsAtOnce) {
    ASSERT_TRUE(bringUp(makeDevice(5, "STOP0002")));
    std::atomic<int32_t> stopped{1};
    setHook([&](const CallbackRecord& record) {
        if (record.channel == Channel::CaptureStatus && record.event == CAP_EVENT_FINGER_PLACED)
            stopped = capture->stopCapture(record.sensorId.c_str());
    });
    ASSERT_EQ(startCapture(sensorId), CAP_OK);
    emu.emuSetFinger(EMU_FINGER_REAL);
    ASSERT_TRUE(waitForImage(1)) << "the pass delivers the touch it raised event 11 for";
    EXPECT_EQ(stopped.load(), CAP_OK);
}

}  // namespace
