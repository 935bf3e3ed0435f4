// The device monitor loop: the pass kind is decided at the top of each pass
// (no device: open sequence; device, no capture: idle pass; device and
// capture: capture pass), and every pass ends in one of the pauses below.
#include <cstring>
#include <new>

#include "MonitorThread.h"
#include "ZoCaptureFutronic.h"
#include "platform/platform.h"

namespace {
const uint32_t kOpenRetryPauseMs = 100;
const uint32_t kPauseStepMs = 50;
const int kPauseSteps = 5;
const uint8_t kLedOn = 255;
const uint8_t kLedOff = 0;
const uint32_t kConfigurationOption = 0x40;
// A larger record is taken as corrupt rather than allocated.
const int64_t kLargestFrameBytes = 16 * 1024 * 1024;

bool meansDeviceGone(uint32_t systemError) {
    return systemError == 2 || systemError == 22 || systemError == 31;
}
}  // namespace

int32_t ZoCaptureFutronic::run() {
    enterLoop();
    while (initialized) {
        PassEnd end;
        if (!deviceOpen)
            end = openSequence();
        else if (capturing.load(std::memory_order_acquire))
            end = capturePass();
        else
            end = idlePass();
        if (end == PassEnd::Released) return CAP_OK;
        if (end == PassEnd::Halt) return CAP_ERR_NOT_READY;
        if (end == PassEnd::Exit) break;
    }
    return exitLoop();
}

void ZoCaptureFutronic::enterLoop() {
    capturing = false;
    deviceOpen = false;
    fingerReported = false;
    releaseFrameBuffer();
    deviceHandle = nullptr;
}

ZoCaptureFutronic::PassEnd ZoCaptureFutronic::openSequence() {
    FtrHandle device;
    {
        std::lock_guard<std::mutex> lock(deviceMutex);
        device = scanner->ftrScanOpenDevice();
        deviceHandle = device;
    }
    if (!device) {
        platformSleep(kOpenRetryPauseMs);
        return PassEnd::Next;
    }
    if (!scanner->ftrScanGetImageSize(device, &imageSize) || !acceptImageSize() || !allocateFrameBuffer())
        return failOpen(false);
    if (!parametersApplied) applyDefaultDetectionSettings();
    if (!scanner->ftrScanSetOptions(device, kConfigurationOption, kConfigurationOption)) return failOpen(true);
    if (!identifyDevice(device)) {
        closeDevice();
        releaseFrameBuffer();
        return PassEnd::Halt;
    }
    deviceOpen = true;
    capturing = false;
    fingerReported = false;
    return notifyStatus(CAP_EVENT_SENSOR_PLUGGED) ? PassEnd::Next : PassEnd::Released;
}

ZoCaptureFutronic::PassEnd ZoCaptureFutronic::failOpen(bool releaseFrame) {
    if (releaseFrame) releaseFrameBuffer();
    closeDevice();
    platformSleep(kOpenRetryPauseMs);
    return PassEnd::Next;
}

// A record whose size in bytes cannot hold width x height pixels would make
// the image callback describe more than the buffer holds.
bool ZoCaptureFutronic::acceptImageSize() const {
    if (imageSize.width < 1 || imageSize.height < 1) return false;
    int64_t pixels = static_cast<int64_t>(imageSize.width) * static_cast<int64_t>(imageSize.height);
    return imageSize.imageSize >= pixels && imageSize.imageSize <= kLargestFrameBytes;
}

bool ZoCaptureFutronic::allocateFrameBuffer() {
    releaseFrameBuffer();
    size_t size = static_cast<size_t>(imageSize.imageSize);
    frameBuffer = new (std::nothrow) unsigned char[size];
    if (!frameBuffer) return false;
    frameBufferSize = size;
    std::memset(frameBuffer, 0, frameBufferSize);
    return true;
}

void ZoCaptureFutronic::releaseFrameBuffer() {
    delete[] frameBuffer;
    frameBuffer = nullptr;
    frameBufferSize = 0;
}

void ZoCaptureFutronic::applyDefaultDetectionSettings() {
    setLfd(1);
    setLfdLevel(2);
    setLfdParam(1);
}

ZoCaptureFutronic::PassEnd ZoCaptureFutronic::idlePass() {
    fingerReported = false;
    FtrHandle device = deviceHandle.load(std::memory_order_relaxed);
    platformSetLastError(0);
    if (!scanner->ftrScanIsFingerPresent(device, fingerPresenceArea) && meansDeviceGone(platformLastError()))
        return loseDevice();
    if (!overrideDefaultLed) scanner->ftrScanSetDiodesStatus(device, kLedOff, kLedOff);
    return pause();
}

ZoCaptureFutronic::PassEnd ZoCaptureFutronic::capturePass() {
    FtrHandle device = deviceHandle.load(std::memory_order_relaxed);
    std::memset(frameBuffer, 0, frameBufferSize);
    platformSetLastError(0);
    bool frameRead = scanner->ftrScanGetFrame(device, frameBuffer, nullptr) != 0;
    // Taken at once: the calls and callbacks below may overwrite it.
    uint32_t systemError = platformLastError();
    if (frameRead) {
        if (!fingerReported && !deliverFirstFrame()) return PassEnd::Released;
    } else {
        if (scanner->ftrScanGetLastError() == kScanErrorFakeFinger && !deliverFakeFingerImage())
            return PassEnd::Released;
        if (fingerReported) {
            if (!notifyCaptureStatus(CAP_EVENT_FINGER_REMOVED)) return PassEnd::Released;
            fingerReported = false;
        }
        if (meansDeviceGone(systemError)) {
            fingerReported = false;
            return loseDevice();
        }
    }
    applyCaptureLedRule();
    return pause();
}

bool ZoCaptureFutronic::deliverFirstFrame() {
    readCaptureProperty("SPOOF_SCORE");
    scanner->ftrScanSetDiodesStatus(deviceHandle.load(std::memory_order_relaxed), kLedOn, kLedOff);
    if (!notifyCaptureStatus(CAP_EVENT_FINGER_PLACED)) return false;
    fingerReported = true;
    return deliverImage();
}

bool ZoCaptureFutronic::deliverFakeFingerImage() {
    readCaptureProperty("FAKE_FINGER_DETECTED");
    if (!imageCallback.load()) return true;
    std::memset(frameBuffer, 0, frameBufferSize);
    return deliverImage();
}

void ZoCaptureFutronic::applyCaptureLedRule() {
    if (overrideDefaultLed) return;
    FtrHandle device = deviceHandle.load(std::memory_order_relaxed);
    if (fingerReported)
        scanner->ftrScanSetDiodesStatus(device, kLedOn, kLedOff);
    else
        scanner->ftrScanSetDiodesStatus(device, kLedOff, kLedOn);
}

ZoCaptureFutronic::PassEnd ZoCaptureFutronic::loseDevice() {
    deviceOpen = false;
    fingerReported = false;
    closeDevice();
    return notifyStatus(CAP_EVENT_SENSOR_UNPLUGGED) ? PassEnd::Next : PassEnd::Released;
}

void ZoCaptureFutronic::closeDevice() {
    std::lock_guard<std::mutex> lock(deviceMutex);
    scanner->ftrScanCloseDevice(deviceHandle.load(std::memory_order_relaxed));
    deviceHandle = nullptr;
}

int32_t ZoCaptureFutronic::exitLoop() {
    FtrHandle device = deviceHandle.load(std::memory_order_relaxed);
    if (device) {
        if (!overrideDefaultLed) scanner->ftrScanSetDiodesStatus(device, kLedOff, kLedOff);
        closeDevice();
    }
    deviceHandle = nullptr;
    releaseFrameBuffer();
    capturing = false;
    deviceOpen = false;
    fingerReported = false;
    return CAP_OK;
}

ZoCaptureFutronic::PassEnd ZoCaptureFutronic::pause() {
    for (int step = 0; step < kPauseSteps; ++step) {
        if (!initialized) return PassEnd::Exit;
        platformSleep(kPauseStepMs);
    }
    return PassEnd::Next;
}
