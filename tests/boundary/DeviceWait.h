// Waiting for the emulated default device to be identified, by polling the
// plug-in rather than through callbacks.
#ifndef TESTS_BOUNDARY_DEVICEWAIT_H
#define TESTS_BOUNDARY_DEVICEWAIT_H

#include <chrono>
#include <thread>

#include "ZoCapture.h"

// The sensor id that the emulator's default device (code 5, serial
// 12345678ABC) is given.
constexpr const char* kDefaultSensorId = "Futr12345678";

inline bool waitUntilIdentified(ZoCaptureBase* capture, const char* sensorId = kDefaultSensorId) {
    for (int i = 0; i < 500; ++i) {
        char* serial = nullptr;
        if (capture->getSerialNumber(sensorId, &serial) == CAP_OK) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

#endif
