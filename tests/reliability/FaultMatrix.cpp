#include "FaultMatrix.h"

#include <cstring>
#include <string>

namespace {
const char* const kSerial = "FAULT001";
const char* const kSerialId = "FutrFAULT001";
}  // namespace

// clang-format off
const FaultCase kFaultCases[13] = {
    // entry point              ident  halts  sensor id   serial                 version             touch  fake   info   unplug closes
    {"ftrScanOpenDevice",       false, false, "",         0,                     0,                  false, false, false, false, true},
    {"ftrScanCloseDevice",      true,  false, kSerialId,  CAP_OK,                CAP_OK,             true,  true,  true,  true,  false},
    {"ftrScanGetImageSize",     false, false, "",         0,                     0,                  false, false, false, false, true},
    {"ftrScanIsFingerPresent",  true,  false, kSerialId,  CAP_OK,                CAP_OK,             true,  true,  true,  false, true},
    {"ftrScanGetSerialNumber",  true,  false, "Futronic", CAP_ERR_NOT_SUPPORTED, CAP_OK,             true,  true,  true,  true,  true},
    {"ftrScanSetOptions",       false, false, "",         0,                     0,                  false, false, false, false, true},
    {"ftrScanGetFrame",         true,  false, kSerialId,  CAP_OK,                CAP_OK,             false, false, false, true,  true},
    {"ftrScanSetDiodesStatus",  true,  false, kSerialId,  CAP_OK,                CAP_OK,             true,  true,  true,  true,  true},
    {"ftrScanGetVersion",       true,  false, kSerialId,  CAP_OK,                CAP_ERR_NOT_READY,  true,  true,  true,  true,  true},
    {"ftrScanGetProperty",      true,  false, kSerialId,  CAP_OK,                CAP_OK,             true,  true,  false, true,  true},
    {"ftrScanSetProperty",      true,  false, kSerialId,  CAP_OK,                CAP_OK,             true,  true,  true,  true,  true},
    {"ftrScanGetDeviceInfo",    false, true,  "",         0,                     0,                  false, false, false, false, true},
    {"ftrScanGetLastError",     true,  false, kSerialId,  CAP_OK,                CAP_OK,             true,  false, true,  true,  true},
};
// clang-format on

// False (with a failure) when the library in use cannot show the case.
bool FaultMatrix::breakEntryPoint(const FaultCase& fault, FaultMode mode) {
    const bool exported = platformLookupSymbol(emu.library(), fault.entryPoint) != nullptr;
    if (mode == FaultMode::Absent) {
        EXPECT_FALSE(exported) << "the library on the search path still exports " << fault.entryPoint;
        return !exported;
    }
    EXPECT_TRUE(exported) << fault.entryPoint;
    if (!exported) return false;
    emu.emuFailCall(fault.entryPoint, -1);
    return true;
}

// The loop makes that many more passes, each ending in a pause: also when
// the entry point a pass would be seen by is the absent one.
void FaultMatrix::letPassesRun(int passes) {
    const size_t pausesBefore = pauses().size();
    for (int pass = 0; pass < passes; ++pass) ASSERT_TRUE(runPass()) << "the loop ended";
    EXPECT_EQ(pauses().size(), pausesBefore + static_cast<size_t>(passes)) << "every pass ends in a pause";
}

void FaultMatrix::runCase(const FaultCase& fault, FaultMode mode) {
    if (!breakEntryPoint(fault, mode)) return;
    attach(makeDevice(5, kSerial, 77));
    initialize();
    if (fault.halts) {
        expectHalt();
    } else if (!fault.identified) {
        letPassesRun(4);
        EXPECT_LE(emu.emuOpenHandles(), 1) << "a device that failed to open was left open";
    } else {
        runIdentifiedDevice(fault);
    }
    if (!fault.identified) {
        EXPECT_TRUE(timeline.snapshot().empty()) << "no event for a device never identified";
    }
    finalizeAndCheckHandles(fault, mode);
}

void FaultMatrix::expectHalt() {
    ASSERT_TRUE(loopEnded()) << "the halted loop has returned";
    EXPECT_GE(emu.emuCallCount("ftrScanCloseDevice"), 1) << "the device is closed";
    EXPECT_EQ(emu.emuCallCount("ftrScanOpenDevice"), 1) << "a halted loop polls nothing";
    EXPECT_EQ(emu.emuCallCount("ftrScanSetDiodesStatus"), 0) << "a halted loop makes no LED call";
}

void FaultMatrix::runIdentifiedDevice(const FaultCase& fault) {
    const std::optional<std::string> id = waitForPlugged();
    ASSERT_TRUE(id) << "event 21 comes";
    sensorId = *id;
    EXPECT_EQ(sensorId, fault.sensorId);
    EXPECT_EQ(serialNumber(sensorId).result, fault.serialResult);
    EXPECT_EQ(versionInfo(sensorId).result, fault.versionResult);
    EXPECT_EQ(capture->setParameters(sensorId.c_str(), "LFD=1&LFD_LEVEL=2&LFD_PARAM=1&LED_RED=255"), CAP_OK)
        << "a failing set-call is ignored";

    ASSERT_EQ(startCapture(sensorId), CAP_OK);
    emu.emuSetFinger(EMU_FINGER_REAL);
    if (fault.touchDelivered) {
        const std::optional<CallbackRecord> image = waitForImage();
        ASSERT_TRUE(image) << "the touch reaches the host";
        EXPECT_FALSE(image->pixelsAllZero);
        EXPECT_EQ(image->captureInfo.rfind("SPOOF_SCORE=", 0) == 0, fault.captureInfoRead) << image->captureInfo;
    } else {
        letPassesRun(4);
    }
    emu.emuSetFinger(EMU_FINGER_FAKE);
    const int imagesBefore = countImages(timeline.snapshot());
    if (fault.fakeImage) {
        const std::optional<CallbackRecord> zeroImage = waitForImage(imagesBefore + 1);
        ASSERT_TRUE(zeroImage) << "the fake finger's verdict reaches the host";
        EXPECT_TRUE(zeroImage->pixelsAllZero);
    } else {
        letPassesRun(4);
        EXPECT_EQ(countImages(timeline.snapshot()), imagesBefore) << "no image for a fake finger";
    }
    // The fake finger's image comes before the removed event of the same pass.
    if (fault.touchDelivered) {
        EXPECT_TRUE(waitForEvent(Channel::CaptureStatus, CAP_EVENT_FINGER_REMOVED)) << "the fake finger ends the touch";
    }
    const Records records = timeline.snapshot();
    const int placed = countEvents(records, Channel::CaptureStatus, CAP_EVENT_FINGER_PLACED);
    EXPECT_EQ(placed, fault.touchDelivered ? 1 : 0);
    EXPECT_EQ(countEvents(records, Channel::CaptureStatus, CAP_EVENT_FINGER_REMOVED), placed);

    emu.emuSetFinger(EMU_FINGER_NONE);
    ASSERT_EQ(capture->stopCapture(sensorId.c_str()), CAP_OK);
    emu.emuDetach();
    if (fault.unplugSeen) {
        EXPECT_TRUE(waitForEvent(Channel::Status, CAP_EVENT_SENSOR_UNPLUGGED)) << "the loss is noticed";
    } else {
        letPassesRun(3);
        EXPECT_EQ(countEvents(timeline.snapshot(), Channel::Status, CAP_EVENT_SENSOR_UNPLUGGED), 0);
    }
}

void FaultMatrix::finalizeAndCheckHandles(const FaultCase& fault, FaultMode mode) {
    finalize();
    EXPECT_EQ(emu.emuBadHandleCalls(), 0) << "a scanner call used a closed or unknown handle";
    // The emulator's failing close still releases the handle; an absent one
    // closes nothing, so the handles the plug-in let go of are still counted
    // open. They are forgotten here, before the fixture checks that nothing
    // is left open.
    if (fault.closes || mode == FaultMode::Failing) return;
    EXPECT_GE(emu.emuOpenHandles(), 1);
    emu.emuReset();
}
