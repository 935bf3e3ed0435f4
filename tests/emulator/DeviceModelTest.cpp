// The emulated scanner's behaviour that the plug-in's tests build on.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <thread>
#include <vector>

#include "ScanCalls.h"
#include "support/ScannerEmulator.h"

namespace {

// Drives the emulated scanner from two sides and checks that they agree. The emu control calls
// plug in a device record, choose a finger or inject failures, while the ftrScan entry points in
// ScanCalls are called as a host would call them. A typical test attaches a device, opens a
// handle, changes the state and then checks results, the system and library error codes, and the
// emulator's counters and log. Counters and log add up over a test, so expected numbers depend on
// the calls made before them.
const int32_t kDefaultFrameBytes = 320 * 480;

// The base of the tests below; gtest builds a new fixture object for each test. The tests count
// from zero, so they rely on the emulator having no device, no open handles and no counted calls
// when the body starts.
class EmulatedScanner : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps gtest from running the test body, so no test calls
        // through an entry point that was not found.
        ASSERT_TRUE(emulator.loaded()) << "ftrScanAPI.dll is not on the library search path";
        ASSERT_TRUE(scan.complete());
    }

    // Attaching comes first because an open without a device answers null. The handle is returned
    // unchecked, so a test that depends on it must check it itself.
    FtrHandle attachAndOpen(const EmuDevice& device) {
        emulator.emuAttach(&device);
        return scan.ftrScanOpenDevice();
    }
    FtrHandle attachAndOpen() { return attachAndOpen(emulator.defaultDevice()); }

    std::vector<unsigned char> readFrame(FtrHandle device) {
        std::vector<unsigned char> frame(kDefaultFrameBytes, 0);
        // A fatal ASSERT cannot be used here, since it returns void from a function that has a
        // result. After a failed read the test is marked failed but goes on with the buffer.
        EXPECT_NE(0, scan.ftrScanGetFrame(device, frame.data(), nullptr));
        return frame;
    }

    ScannerEmulator emulator;
    // Must stay below the emulator member: members are initialised in the order they are declared,
    // and this one needs the loaded library.
    ScanCalls scan{emulator.library()};
    unsigned char area[kFingerPresenceAreaSize] = {};
};

TEST_F(EmulatedScanner, StartsWithoutADeviceAndOpensNothing) {
    EXPECT_EQ(nullptr, scan.ftrScanOpenDevice());
    EXPECT_EQ(0, emulator.emuOpenHandles());
    // An open that fails is counted as a call all the same, although it leaves no open handle.
    EXPECT_EQ(1, emulator.emuCallCount("ftrScanOpenDevice"));
}

TEST_F(EmulatedScanner, OpenAnswersAFreshHandleEveryTimeAndNeverAnEarlierOne) {
    std::set<FtrHandle> seen;
    FtrHandle first = attachAndOpen();
    FtrHandle second = scan.ftrScanOpenDevice();
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    EXPECT_NE(first, second);
    EXPECT_EQ(2, emulator.emuOpenHandles());
    EXPECT_NE(0, scan.ftrScanCloseDevice(first));
    EXPECT_NE(0, scan.ftrScanCloseDevice(second));
    EXPECT_EQ(0, emulator.emuOpenHandles());
    // The values of closed handles are kept to compare with later ones. If a value came back, a
    // stale handle kept by a host would suddenly reach the new device.
    seen.insert(first);
    seen.insert(second);

    emulator.emuDetach();
    FtrHandle replugged = attachAndOpen();
    EXPECT_EQ(0u, seen.count(replugged));
    seen.insert(replugged);
    // The replugged handle is still open here, so the reset has to drop it and still not give its
    // value out again. The reset also removes the device, hence the new attach.
    emulator.emuReset();
    FtrHandle afterReset = attachAndOpen();
    EXPECT_NE(nullptr, afterReset);
    EXPECT_EQ(0u, seen.count(afterReset));
}

TEST_F(EmulatedScanner, ReportsTheDeviceRecordExactlyAsGiven) {
    EmuDevice device{};
    device.compatibility = 13;
    std::memset(device.serial, 'Z', sizeof device.serial);
    device.serialLength = 50;
    // The three sizes contradict each other on purpose: 0 by -3 pixels cannot give 7 bytes. They
    // come back unchanged only if the emulator neither corrects them nor works one out from the
    // others.
    device.width = 0;
    device.height = -3;
    device.imageSize = 7;
    device.hardware = ScanVersionNumber{9, 8, 7, 6};
    device.firmware = ScanVersionNumber{1, 2, kScanVersionAbsent, 4};
    device.property3 = 0xFFFFFFF0u;
    device.lossError = kDeviceLossErrors[1];
    FtrHandle h = attachAndOpen(device);
    ASSERT_NE(nullptr, h);

    ScanDeviceInfo info{9, 0, {}};
    EXPECT_NE(0, scan.ftrScanGetDeviceInfo(h, &info));
    EXPECT_EQ(13, info.compatibility);

    // The buffer is 14 bytes longer than the 50-byte serial. Those last 14 bytes hold 0x7F as a
    // guard, so a terminator written after the serial would show up as a changed byte 50.
    char serial[64];
    std::memset(serial, 0, 50);
    std::memset(serial + 50, 0x7F, sizeof serial - 50);
    EXPECT_NE(0, scan.ftrScanGetSerialNumber(h, serial));
    // All 50 characters are in use and no terminator follows, so the comparison gives the length
    // explicitly instead of treating the buffer as a C string.
    EXPECT_EQ(std::string(50, 'Z'), std::string(serial, 50));
    EXPECT_EQ(std::string(sizeof serial - 50, '\x7F'), std::string(serial + 50, sizeof serial - 50))
        << "wrote past the 50-byte buffer";

    ScanImageSize size{};
    EXPECT_NE(0, scan.ftrScanGetImageSize(h, &size));
    EXPECT_EQ(0, size.width);
    EXPECT_EQ(-3, size.height);
    EXPECT_EQ(7, size.imageSize);

    ScanVersionInfo version{sizeof(ScanVersionInfo), {}, {}, {}};
    EXPECT_NE(0, scan.ftrScanGetVersion(h, &version));
    EXPECT_EQ(0, std::memcmp(&device.hardware, &version.hardware, sizeof version.hardware));
    EXPECT_EQ(0, std::memcmp(&device.firmware, &version.firmware, sizeof version.firmware));

    uint32_t value = 0;
    EXPECT_NE(0, scan.ftrScanGetProperty(h, kScanCaptureProperty, &value));
    // The value has its top bit set, so a detour through a signed or narrower type could show
    // here.
    EXPECT_EQ(0xFFFFFFF0u, value);
}

class LossCode : public EmulatedScanner, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(LossCode, DetachedDeviceFailsEveryCallWithItsLossCodeUntilTheHandleIsClosed) {
    EmuDevice device = emulator.defaultDevice();
    device.lossError = GetParam();
    FtrHandle h = attachAndOpen(device);
    ASSERT_NE(nullptr, h);
    // With a real finger set before the detach, the failing presence check below cannot be
    // explained by an empty glass.
    emulator.emuSetFinger(EMU_FINGER_REAL);
    emulator.emuDetach();

    // Clearing the system error before the call makes sure the code compared afterwards was set by
    // that call and is not left over.
    platformSetLastError(0);
    EXPECT_EQ(0, scan.ftrScanIsFingerPresent(h, area));
    EXPECT_EQ(GetParam(), platformLastError());
    std::vector<unsigned char> frame(kDefaultFrameBytes, 0);
    platformSetLastError(0);
    EXPECT_EQ(0, scan.ftrScanGetFrame(h, frame.data(), nullptr));
    EXPECT_EQ(GetParam(), platformLastError());

    ScanImageSize size{};
    ScanDeviceInfo info{9, 0, {}};
    ScanVersionInfo version{};
    char serial[50] = {};
    uint32_t value = 3;
    // The remaining calls on the lost device are checked for their zero result; the error code is
    // compared for the presence check and the frame read.
    EXPECT_EQ(0, scan.ftrScanGetImageSize(h, &size));
    EXPECT_EQ(0, scan.ftrScanGetSerialNumber(h, serial));
    EXPECT_EQ(0, scan.ftrScanSetOptions(h, 0x40, 0x40));
    EXPECT_EQ(0, scan.ftrScanSetDiodesStatus(h, 255, 0));
    EXPECT_EQ(0, scan.ftrScanGetVersion(h, &version));
    EXPECT_EQ(0, scan.ftrScanGetProperty(h, kScanCaptureProperty, &value));
    EXPECT_EQ(0, scan.ftrScanSetProperty(h, 2, &value));
    EXPECT_EQ(0, scan.ftrScanGetDeviceInfo(h, &info));

    emulator.emuAttach(&device);  // a device plugged in again is a new one
    // The same record is attached again, yet the old handle stays tied to the device that went
    // away and keeps giving its loss code. A host has to close it and open a new one.
    EXPECT_EQ(0, scan.ftrScanIsFingerPresent(h, area));
    EXPECT_EQ(GetParam(), platformLastError());
    EXPECT_EQ(0, emulator.emuBadHandleCalls()) << "the handle of a lost device stays valid";
    EXPECT_EQ(1, emulator.emuOpenHandles());

    // Closing succeeds although the device is gone, and it is the close that makes the handle
    // invalid. From then on a call gives a code that is not a loss code and raises the bad handle
    // count from 0 to 1.
    EXPECT_NE(0, scan.ftrScanCloseDevice(h));
    EXPECT_EQ(0, emulator.emuOpenHandles());
    EXPECT_EQ(0, scan.ftrScanIsFingerPresent(h, area));
    EXPECT_FALSE(isLossCode(platformLastError()));
    EXPECT_EQ(1, emulator.emuBadHandleCalls());
}

// Runs the test once for each code in the shared table, so a code added there is covered without a
// change here.
INSTANTIATE_TEST_SUITE_P(Emulator, LossCode, ::testing::ValuesIn(kDeviceLossErrors));

TEST_F(EmulatedScanner, NoFingerFailsWithALibraryCodeAndANonLossSystemCode) {
    FtrHandle h = attachAndOpen();
    // The system error starts out as a loss code. If a failed call left it untouched, a caller
    // would take the missing finger for an unplugged device.
    platformSetLastError(kDeviceLossErrors[2]);
    EXPECT_EQ(0, scan.ftrScanIsFingerPresent(h, area));
    EXPECT_FALSE(isLossCode(platformLastError()));

    std::vector<unsigned char> frame(kDefaultFrameBytes, 0);
    platformSetLastError(kDeviceLossErrors[2]);
    int32_t read = scan.ftrScanGetFrame(h, frame.data(), nullptr);
    // Read straight after the frame call, before ftrScanGetLastError or another call gets a chance
    // to change it.
    uint32_t system = platformLastError();
    uint32_t library = scan.ftrScanGetLastError();
    EXPECT_EQ(0, read);
    EXPECT_FALSE(isLossCode(system));
    EXPECT_NE(0u, library);
    EXPECT_NE(kScanErrorFakeFinger, library);
}

TEST_F(EmulatedScanner, FakeFingerIsPresentButItsFrameReadGivesTheFakeVerdict) {
    FtrHandle h = attachAndOpen();
    emulator.emuSetFinger(EMU_FINGER_FAKE);
    // A fake finger counts as present; the verdict comes from the frame read, which fails with its
    // own library code. Presence alone therefore does not tell a real finger from a fake one.
    EXPECT_NE(0, scan.ftrScanIsFingerPresent(h, area));

    std::vector<unsigned char> frame(kDefaultFrameBytes, 0);
    platformSetLastError(kDeviceLossErrors[2]);
    int32_t read = scan.ftrScanGetFrame(h, frame.data(), nullptr);
    uint32_t system = platformLastError();
    EXPECT_EQ(0, read);
    EXPECT_EQ(kScanErrorFakeFinger, scan.ftrScanGetLastError());
    EXPECT_FALSE(isLossCode(system));
}

// Counts dark pixels (below 100) or light ones (above 180) among the first bytes of the frame;
// values from 100 to 180 belong to neither. Of 99, 100, 180 and 181, one is dark and one is light.
// The byte count must not exceed the frame's size.
size_t countPixels(const std::vector<unsigned char>& frame, size_t bytes, bool dark) {
    size_t count = 0;
    for (size_t i = 0; i < bytes; ++i) count += dark ? frame[i] < 100 : frame[i] > 180;
    return count;
}

TEST_F(EmulatedScanner, RealFingerFillsImageSizeBytesWithRidgesAndValleys) {
    FtrHandle h = attachAndOpen();
    emulator.emuSetFinger(EMU_FINGER_REAL);
    EXPECT_NE(0, scan.ftrScanIsFingerPresent(h, area));

    std::vector<unsigned char> frame(kDefaultFrameBytes + 64, 0x5A);
    ASSERT_NE(0, scan.ftrScanGetFrame(h, frame.data(), nullptr));
    // The finger touches 70 to 100 % of its contact ellipse, about half the frame.
    EXPECT_GT(countPixels(frame, kDefaultFrameBytes, true), kDefaultFrameBytes / 16u);
    EXPECT_GT(countPixels(frame, kDefaultFrameBytes, false), kDefaultFrameBytes / 10u);
    EXPECT_EQ(std::vector<unsigned char>(64, 0x5A), std::vector<unsigned char>(frame.end() - 64, frame.end()));

    EmuDevice shortRecord = emulator.defaultDevice();
    shortRecord.imageSize = 1000;
    FtrHandle h2 = attachAndOpen(shortRecord);
    std::vector<unsigned char> small(2000, 0x5A);
    ASSERT_NE(0, scan.ftrScanGetFrame(h2, small.data(), nullptr));
    EXPECT_EQ(std::vector<unsigned char>(1000, 0x5A), std::vector<unsigned char>(small.begin() + 1000, small.end()))
        << "a frame read writes no more than the record's size in bytes";
}

TEST_F(EmulatedScanner, FramesRepeatWithinATouchAndDifferBetweenTouches) {
    FtrHandle h = attachAndOpen();
    emulator.emuSetFinger(EMU_FINGER_REAL);
    std::vector<unsigned char> first = readFrame(h);
    EXPECT_EQ(first, readFrame(h));
    // Lifting and placing again starts a new touch, which must give a different picture; the two
    // reads before it belong to one touch and are equal.
    emulator.emuSetFinger(EMU_FINGER_NONE);
    emulator.emuSetFinger(EMU_FINGER_REAL);
    EXPECT_NE(first, readFrame(h));
}

TEST_F(EmulatedScanner, KeepsTheLibraryErrorPerCallingThread) {
    FtrHandle h = attachAndOpen();
    emulator.emuSetFinger(EMU_FINGER_FAKE);
    std::vector<unsigned char> frame(kDefaultFrameBytes, 0);
    EXPECT_EQ(0, scan.ftrScanGetFrame(h, frame.data(), nullptr));

    uint32_t otherThread = 0;
    std::thread other([&] {
        // The null handle makes this read fail for another reason than the fake finger, so the two
        // threads end up with different library errors and a shared variable would be noticed.
        scan.ftrScanGetFrame(nullptr, frame.data(), nullptr);
        otherThread = scan.ftrScanGetLastError();
    });
    // The join comes before the result is read, so there is no race on the variable and the other
    // thread's failure has surely happened before this thread asks for its own error.
    other.join();
    EXPECT_NE(0u, otherThread);
    EXPECT_NE(kScanErrorFakeFinger, otherThread);
    EXPECT_EQ(kScanErrorFakeFinger, scan.ftrScanGetLastError());
}

TEST_F(EmulatedScanner, EveryEntryPointCanBeMadeToFailForSomeCallsOrAlways) {
    FtrHandle h = attachAndOpen();
    ASSERT_NE(nullptr, h);
    emulator.emuSetFinger(EMU_FINGER_REAL);
    std::vector<unsigned char> frame(kDefaultFrameBytes, 0);
    ScanImageSize size{};
    ScanDeviceInfo info{9, 0, {}};
    ScanVersionInfo version{};
    char serial[50] = {};
    uint32_t value = 1;
    // Pairs an entry point's name with a check that calls it once and tells whether it succeeded.
    // One call per check matters: an injected failure count goes down with each call, so a second
    // call would shift the expected pattern.
    struct Case {
        const char* entryPoint;
        std::function<bool()> succeeds;
    };
    const Case cases[] = {
        {"ftrScanOpenDevice",
         [&] {
             FtrHandle opened = scan.ftrScanOpenDevice();
             // Closes what it opened, so the count of open handles at the end of the test still
             // stands for h alone.
             if (opened) scan.ftrScanCloseDevice(opened);
             return opened != nullptr;
         }},
        {"ftrScanCloseDevice", [&] { return scan.ftrScanCloseDevice(scan.ftrScanOpenDevice()) != 0; }},
        {"ftrScanGetImageSize", [&] { return scan.ftrScanGetImageSize(h, &size) != 0; }},
        {"ftrScanIsFingerPresent", [&] { return scan.ftrScanIsFingerPresent(h, area) != 0; }},
        {"ftrScanGetSerialNumber", [&] { return scan.ftrScanGetSerialNumber(h, serial) != 0; }},
        {"ftrScanSetOptions", [&] { return scan.ftrScanSetOptions(h, 0x40, 0x40) != 0; }},
        {"ftrScanGetFrame", [&] { return scan.ftrScanGetFrame(h, frame.data(), nullptr) != 0; }},
        {"ftrScanSetDiodesStatus", [&] { return scan.ftrScanSetDiodesStatus(h, 0, 255) != 0; }},
        {"ftrScanGetVersion", [&] { return scan.ftrScanGetVersion(h, &version) != 0; }},
        {"ftrScanGetProperty", [&] { return scan.ftrScanGetProperty(h, kScanCaptureProperty, &value) != 0; }},
        {"ftrScanSetProperty", [&] { return scan.ftrScanSetProperty(h, 4, &value) != 0; }},
        {"ftrScanGetDeviceInfo", [&] { return scan.ftrScanGetDeviceInfo(h, &info) != 0; }},
        {"ftrScanGetLastError",
         [&] {
             scan.ftrScanGetFrame(h, nullptr, nullptr);  // leaves a library error
             return scan.ftrScanGetLastError() != 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entryPoint);
        EXPECT_TRUE(c.succeeds());
        // A count of 2 makes the next two calls fail and lets the third through. Then -1 fails
        // every call until a count of 0 cancels it.
        emulator.emuFailCall(c.entryPoint, 2);
        EXPECT_FALSE(c.succeeds());
        EXPECT_FALSE(c.succeeds());
        EXPECT_TRUE(c.succeeds());
        emulator.emuFailCall(c.entryPoint, -1);
        for (int i = 0; i < 3; ++i) EXPECT_FALSE(c.succeeds());
        emulator.emuFailCall(c.entryPoint, 0);
        EXPECT_TRUE(c.succeeds());
    }
    EXPECT_EQ(0, emulator.emuBadHandleCalls());
    // The close row had five injected failures, two counted and three from the -1. Only h may be
    // left open, so a close that is made to fail must still give up its handle.
    EXPECT_EQ(1, emulator.emuOpenHandles());

    emulator.emuFailCall("ftrScanIsFingerPresent", 1);
    platformSetLastError(kDeviceLossErrors[2]);
    EXPECT_EQ(0, scan.ftrScanIsFingerPresent(h, area));
    EXPECT_FALSE(isLossCode(platformLastError())) << "an injected failure is not a lost device";
}

TEST_F(EmulatedScanner, CountsCallsPerEntryPoint) {
    // Nothing is attached yet, so this open fails; together with the one in attachAndOpen it makes
    // the expected 2. The three frame reads fail as well, for want of a finger, and are counted
    // too.
    scan.ftrScanOpenDevice();
    FtrHandle h = attachAndOpen();
    std::vector<unsigned char> frame(kDefaultFrameBytes, 0);
    for (int i = 0; i < 3; ++i) scan.ftrScanGetFrame(h, frame.data(), nullptr);
    scan.ftrScanGetLastError();
    EXPECT_EQ(2, emulator.emuCallCount("ftrScanOpenDevice"));
    EXPECT_EQ(3, emulator.emuCallCount("ftrScanGetFrame"));
    EXPECT_EQ(1, emulator.emuCallCount("ftrScanGetLastError"));
    EXPECT_EQ(0, emulator.emuCallCount("ftrScanSetDiodesStatus"));
    // An unknown name gives -1, which keeps a misspelt entry point apart from one that was not
    // called, which gives 0.
    EXPECT_EQ(-1, emulator.emuCallCount("ftrScanNoSuchCall"));
}

TEST_F(EmulatedScanner, CountsCallsWithHandlesThatWereClosedOrNeverOpened) {
    FtrHandle h = attachAndOpen();
    EXPECT_EQ(0, scan.ftrScanIsFingerPresent(nullptr, area));
    EXPECT_EQ(0, scan.ftrScanSetDiodesStatus(reinterpret_cast<FtrHandle>(0x1234), 0, 0));
    // Null and a made-up value count alike. The two good calls that follow leave the count at 2,
    // and the LED call and second close on the closed handle bring it to 4.
    EXPECT_EQ(2, emulator.emuBadHandleCalls());
    EXPECT_NE(0, scan.ftrScanSetDiodesStatus(h, 0, 0));
    EXPECT_NE(0, scan.ftrScanCloseDevice(h));
    EXPECT_EQ(2, emulator.emuBadHandleCalls());
    EXPECT_EQ(0, scan.ftrScanSetDiodesStatus(h, 0, 0));
    EXPECT_EQ(0, scan.ftrScanCloseDevice(h));
    EXPECT_EQ(4, emulator.emuBadHandleCalls());
}

TEST_F(EmulatedScanner, LogsEveryLedOptionAndPropertyCallInOrder) {
    FtrHandle h = attachAndOpen();
    uint32_t three = 3, read = 0;
    scan.ftrScanSetDiodesStatus(h, 255, 0);
    scan.ftrScanSetOptions(h, 0x40, 0x40);
    scan.ftrScanSetProperty(h, 2, &three);
    scan.ftrScanGetProperty(h, kScanCaptureProperty, &read);
    scan.ftrScanGetProperty(h, 2, &read);
    scan.ftrScanIsFingerPresent(h, area);  // not logged
    // A call with a bad handle is logged too, with the handle as it was passed, which is the last
    // entry expected below.
    scan.ftrScanSetDiodesStatus(nullptr, 0, 255);
    EXPECT_EQ(3u, read) << "a property set reads back";

    // For the property calls a is the property's number and b its value. The default device
    // answers 42 for property 3, and property 2 gives back the 3 stored two calls earlier.
    const EmuLogEntry expected[] = {
        {"ftrScanSetDiodesStatus", h, 255, 0}, {"ftrScanSetOptions", h, 0x40, 0x40},
        {"ftrScanSetProperty", h, 2, 3},       {"ftrScanGetProperty", h, 3, 42},
        {"ftrScanGetProperty", h, 2, 3},       {"ftrScanSetDiodesStatus", nullptr, 0, 255},
    };
    const int32_t count = static_cast<int32_t>(sizeof expected / sizeof expected[0]);
    // Fatal, because the loop below reads the log by index up to this count.
    ASSERT_EQ(count, emulator.emuLogSize());
    for (int32_t i = 0; i < count; ++i) {
        EmuLogEntry entry{};
        ASSERT_NE(0, emulator.emuLogEntry(i, &entry));
        EXPECT_STREQ(expected[i].entryPoint, entry.entryPoint) << "entry " << i;
        EXPECT_EQ(expected[i].device, entry.device) << "entry " << i;
        EXPECT_EQ(expected[i].a, entry.a) << "entry " << i;
        EXPECT_EQ(expected[i].b, entry.b) << "entry " << i;
    }
    EmuLogEntry none{};
    // Valid indexes run from 0 to one below the size, so asking for the entry at the size itself
    // must fail.
    EXPECT_EQ(0, emulator.emuLogEntry(count, &none));
    emulator.emuClearLog();
    EXPECT_EQ(0, emulator.emuLogSize());
}

TEST_F(EmulatedScanner, ResetReturnsToTheEmptyState) {
    // The lines up to the reset leave a trace of each kind: an attached device, an open handle, a
    // finger, a lasting failure, a log entry and a bad handle call. The checks after it look for
    // what might survive.
    FtrHandle old = attachAndOpen();
    emulator.emuSetFinger(EMU_FINGER_REAL);
    emulator.emuFailCall("ftrScanGetFrame", -1);
    scan.ftrScanSetDiodesStatus(old, 0, 0);
    scan.ftrScanIsFingerPresent(nullptr, area);

    emulator.emuReset();
    EXPECT_EQ(0, emulator.emuOpenHandles());
    EXPECT_EQ(0, emulator.emuLogSize());
    EXPECT_EQ(0, emulator.emuBadHandleCalls());
    EXPECT_EQ(0, emulator.emuCallCount("ftrScanSetDiodesStatus"));
    EXPECT_EQ(nullptr, scan.ftrScanOpenDevice());

    FtrHandle h = attachAndOpen();
    EXPECT_EQ(0, scan.ftrScanIsFingerPresent(h, area)) << "no finger after a reset";
    emulator.emuSetFinger(EMU_FINGER_REAL);
    // The helper expects the read to succeed, so this fails if the lasting failure injected before
    // the reset is still in force.
    readFrame(h);  // no failure injected any more
    EXPECT_EQ(0, scan.ftrScanIsFingerPresent(old, area));
    EXPECT_EQ(1, emulator.emuBadHandleCalls()) << "a handle from before the reset is not open";
}

TEST_F(EmulatedScanner, CountsEveryCallOfConcurrentCallers) {
    // Gives 4 x 200 = 800 presence checks and as many LED calls, and 4 x 10 = 40 frame reads. The
    // log holds 800 entries, since LED calls are logged and the other two are not.
    const int kThreads = 4, kCalls = 200, kFrames = 10;
    FtrHandle h = attachAndOpen();
    emulator.emuSetFinger(EMU_FINGER_REAL);
    EmuDevice device = emulator.defaultDevice();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            std::vector<unsigned char> frame(kDefaultFrameBytes, 0);
            // Each thread has its own buffers; sharing the fixture's area would be a data race in
            // the test itself.
            unsigned char scratch[kFingerPresenceAreaSize];
            for (int i = 0; i < kCalls; ++i) {
                // Results are ignored because they depend on timing: h is lost at the first detach
                // of the loop below. Its calls still count and are not bad handle calls, as the
                // handle is not closed.
                scan.ftrScanIsFingerPresent(h, scratch);
                scan.ftrScanSetDiodesStatus(h, 255, 0);
                if (i < kFrames) scan.ftrScanGetFrame(h, frame.data(), nullptr);
            }
        });
    for (int i = 0; i < kCalls; ++i) {
        emulator.emuDetach();
        emulator.emuAttach(&device);
    }
    // Joining comes before the counts are read, and also keeps the locals that the threads use by
    // reference alive for as long as they run.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(kThreads * kCalls, emulator.emuCallCount("ftrScanIsFingerPresent"));
    EXPECT_EQ(kThreads * kFrames, emulator.emuCallCount("ftrScanGetFrame"));
    EXPECT_EQ(kThreads * kCalls, emulator.emuLogSize());
    EXPECT_EQ(0, emulator.emuBadHandleCalls());
}

}  // namespace
