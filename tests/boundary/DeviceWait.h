// Waiting for the emulated default device to be identified, by polling the
// plug-in rather than through callbacks.
#ifndef TESTS_BOUNDARY_DEVICEWAIT_H
#define TESTS_BOUNDARY_DEVICEWAIT_H

#include "Eventually.h"
#include "ScannerEmulator.h"
#include "ZoCapture.h"

// The sensor id that the emulator's default device (code 5, serial
// 12345678ABC) is given.
constexpr const char* kDefaultSensorId = "Futr12345678";

// The capture object keeps the sensor id and serial number of an earlier
// session, so they only count once this session's loop has passed its
// identification and made its first finger check.
inline bool waitUntilIdentified(ScannerEmulator& emu, ZoCaptureBase* capture, const char* sensorId = kDefaultSensorId) {
    return eventually([&] {
        char* serial = nullptr;
        const bool checkedFinger = emu.emuCallCount("ftrScanIsFingerPresent") + emu.emuCallCount("ftrScanGetFrame") > 0;
        return checkedFinger && capture->getSerialNumber(sensorId, &serial) == CAP_OK;
    });
}

#endif
