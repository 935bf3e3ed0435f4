// Who calls the scanner library, and on which scanner: one caller at a time,
// and host operations only on the scanner that was announced to the host.
#include <atomic>
#include <thread>

#include "EngineFixture.h"
#include "support/Eventually.h"

namespace {

// A scanner call held inside the library keeps the loop in the middle of a
// pass, which a test in lock step would wait for for ever: these meet the
// loop in real time.
class ScannerAccessTest : public EngineTest {
protected:
    ScannerAccessTest() : EngineTest(Pacing::RealTime) {}
};

// A host operation's scanner call waits for the loop's call under way. The
// loop's frame read is held while the host asks for the version; the window
// below only bounds how long an overlapping call has to show.
TEST_F(ScannerAccessTest, AHostOperationNeverCallsTheLibraryWhileTheLoopDoes) {
    ASSERT_TRUE(bringUp(makeDevice(5, "LOCK0001")));
    ASSERT_EQ(startCapture(sensorId), CAP_OK);
    emu.emuHoldCall("ftrScanGetFrame");
    ASSERT_TRUE(waitUntil([&] { return emu.emuHeldCalls() == 1; })) << "a capture pass reads a frame";
    std::atomic<bool> asking{false};
    TextResult version{1, ""};
    std::thread host([&] {
        asking = true;
        version = versionInfo(sensorId);
    });
    ASSERT_TRUE(waitUntil([&] { return asking.load(); }));
    const bool overlapped = eventually([&] { return emu.emuOverlappingCalls() > 0; }, std::chrono::milliseconds(500));
    emu.emuReleaseCall();
    host.join();
    EXPECT_FALSE(overlapped) << "the host's version read ran inside the loop's frame read";
    EXPECT_EQ(emu.emuOverlappingCalls(), 0);
    EXPECT_EQ(version.result, CAP_OK) << "and it is answered once the frame read is over";
}

// Between opening a new scanner and announcing it, the sensor id is still the
// lost scanner's: operations given it answer as with no scanner open, and
// call nothing.
TEST_F(ScannerAccessTest, HostOperationsActOnlyOnTheAnnouncedScanner) {
    ASSERT_TRUE(bringUp(makeDevice(5, "LOST0001")));
    const std::string lost = sensorId;
    emu.emuHoldCall("ftrScanGetImageSize");
    emu.emuDetach();
    ASSERT_TRUE(waitForEvent(Channel::Status, CAP_EVENT_SENSOR_UNPLUGGED));
    const EmuDevice next = makeDevice(5, "NEXT0002");
    attach(next);
    ASSERT_TRUE(waitUntil([&] { return emu.emuHeldCalls() == 1; })) << "the next scanner is being opened";
    emu.emuClearLog();

    EXPECT_EQ(capture->setParameters(lost.c_str(), "LED_GREEN=255&LFD_LEVEL=3"), CAP_ERR_NOT_READY);
    EXPECT_EQ(versionInfo(lost).result, CAP_ERR_NOT_READY);
    EXPECT_EQ(captureInfo(lost).result, CAP_ERR_NOT_READY);
    EXPECT_TRUE(loggedCalls().empty()) << "a host operation reached the unannounced scanner";

    emu.emuReleaseCall();
    const std::optional<std::string> announced = waitForPlugged(2);
    ASSERT_TRUE(announced);
    EXPECT_EQ(versionInfo(*announced).result, CAP_OK) << "the announced scanner answers";
}

}  // namespace
