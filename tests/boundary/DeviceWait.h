// Waiting for the emulated default device to be identified, by polling the
// plug-in rather than through callbacks.
#ifndef TESTS_BOUNDARY_DEVICEWAIT_H
#define TESTS_BOUNDARY_DEVICEWAIT_H

#include <chrono>
#include <thread>

#include "ScannerEmulator.h"
#include "ZoCapture.h"

// The sensor id that the emulator's default device (code 5, serial
// 12345678ABC) is given.
constexpr const char* kDefaultSensorId = "Futr12345678";

// The capture object keeps the sensor id and serial number of an earlier
// session, so they only count once this session's loop has passed its
// identification and made its first finger check.
inline bool waitUntilIdentified(ScannerEmulator& emu, ZoCaptureBase* capture,
                                const char* sensorId = kDefaultSensorId) {
    for (int i = 0; i < 500; ++i) {
        char* serial = nullptr;
        const bool checkedFinger = emu.emuCallCount("ftrScanIsFingerPresent") + emu.emuCallCount("ftrScanGetFrame") > 0;
        if (checkedFinger && capture->getSerialNumber(sensorId, &serial) == CAP_OK) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

#endif
