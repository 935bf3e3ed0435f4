// The device monitor loop: the pass is chosen from the loop's state at the
// top of each pass, and every pass ends in one of the pauses below.
#include <cstring>
#include <new>

#include "CaptureCore.h"
#include "platform/platform.h"

namespace {
const uint32_t kOpenRetryPauseMs = 100;
// Five steps of 50 ms in the original pacing; one wait of the same length,
// since the stop signal now ends it at once.
const uint32_t kPassPauseMs = 250;
const uint8_t kLedOn = 255;
const uint8_t kLedOff = 0;
const uint32_t kConfigurationOption = 0x40;
// A larger record is taken as corrupt rather than allocated.
const int64_t kLargestFrameBytes = int64_t{16} * 1024 * 1024;

thread_local const CaptureCore* loopOfThisThread = nullptr;
}  // namespace

bool CaptureCore::onMonitorThread() const { return loopOfThisThread == this; }

int32_t CaptureCore::run() {
    loopOfThisThread = this;
    enterNoDevice();
    releaseFrameBuffer();
    deviceHandle = nullptr;
    PassEnd end = PassEnd::Next;
    while (end == PassEnd::Next && initialized) {
        switch (loopState()) {
            case LoopState::NoDevice: end = openSequence(); break;
            case LoopState::Idle: end = idlePass(); break;
            case LoopState::CapturingNoFinger:
            case LoopState::FingerReported: end = capturePass(); break;
        }
    }
    int32_t result = end == PassEnd::Halt ? CAP_ERR_NOT_READY : CAP_OK;
    if (end != PassEnd::Released && end != PassEnd::Halt) result = exitLoop();
    pacer->loopEnded();
    loopOfThisThread = nullptr;
    release();
    return result;
}

void CaptureCore::enterNoDevice() {
    capturing = false;
    deviceOpen = false;
    fingerReported = false;
}

void CaptureCore::enterAnnounced() {
    deviceOpen = true;
    capturing = false;
    fingerReported = false;
}

void CaptureCore::setFingerReported(bool reported) { fingerReported = reported; }

CaptureCore::PassEnd CaptureCore::openSequence() {
    FtrHandle device;
    {
        std::lock_guard<std::mutex> lock(deviceMutex);
        device = scanner->ftrScanOpenDevice();
        deviceHandle = device;
    }
    if (!device) return pause(kOpenRetryPauseMs);
    if (!scanner->ftrScanGetImageSize(device, &imageSize) || !acceptImageSize() || !allocateFrameBuffer())
        return failOpen(false);
    if (!parametersApplied) applyDefaultDetectionSettings();
    if (!scanner->ftrScanSetOptions(device, kConfigurationOption, kConfigurationOption)) return failOpen(true);
    if (!identity.identify(*scanner, device)) {
        closeDevice();
        releaseFrameBuffer();
        return PassEnd::Halt;
    }
    enterAnnounced();
    return notifyStatus(CAP_EVENT_SENSOR_PLUGGED) ? PassEnd::Next : PassEnd::Released;
}

CaptureCore::PassEnd CaptureCore::failOpen(bool releaseFrame) {
    if (releaseFrame) releaseFrameBuffer();
    closeDevice();
    return pause(kOpenRetryPauseMs);
}

// A record whose size in bytes cannot hold width x height pixels would make
// the image callback describe more than the buffer holds.
bool CaptureCore::acceptImageSize() const {
    if (imageSize.width < 1 || imageSize.height < 1) return false;
    int64_t pixels = static_cast<int64_t>(imageSize.width) * static_cast<int64_t>(imageSize.height);
    return imageSize.imageSize >= pixels && imageSize.imageSize <= kLargestFrameBytes;
}

bool CaptureCore::allocateFrameBuffer() {
    releaseFrameBuffer();
    size_t size = static_cast<size_t>(imageSize.imageSize);
    frameBuffer = new (std::nothrow) unsigned char[size];
    if (!frameBuffer) return false;
    frameBufferSize = size;
    std::memset(frameBuffer, 0, frameBufferSize);
    return true;
}

void CaptureCore::releaseFrameBuffer() {
    delete[] frameBuffer;
    frameBuffer = nullptr;
    frameBufferSize = 0;
}

void CaptureCore::applyDefaultDetectionSettings() {
    setLfd(1);
    setLfdLevel(2);
    setLfdParam(1);
}

CaptureCore::PassEnd CaptureCore::idlePass() {
    setFingerReported(false);
    FtrHandle device = deviceHandle.load(std::memory_order_relaxed);
    platformSetLastError(0);
    if (!scanner->ftrScanIsFingerPresent(device, fingerPresenceArea) && meansDeviceGone(platformLastError()))
        return loseDevice();
    if (!overrideDefaultLed) scanner->ftrScanSetDiodesStatus(device, kLedOff, kLedOff);
    return pause(kPassPauseMs);
}

CaptureCore::PassEnd CaptureCore::capturePass() {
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
            setFingerReported(false);
        }
        if (meansDeviceGone(systemError)) return loseDevice();
    }
    applyCaptureLedRule();
    return pause(kPassPauseMs);
}

bool CaptureCore::deliverFirstFrame() {
    readCaptureProperty("SPOOF_SCORE");
    scanner->ftrScanSetDiodesStatus(deviceHandle.load(std::memory_order_relaxed), kLedOn, kLedOff);
    if (!notifyCaptureStatus(CAP_EVENT_FINGER_PLACED)) return false;
    setFingerReported(true);
    return deliverImage();
}

bool CaptureCore::deliverFakeFingerImage() {
    readCaptureProperty("FAKE_FINGER_DETECTED");
    if (!imageCallback.load()) return true;
    std::memset(frameBuffer, 0, frameBufferSize);
    return deliverImage();
}

void CaptureCore::applyCaptureLedRule() {
    if (overrideDefaultLed) return;
    FtrHandle device = deviceHandle.load(std::memory_order_relaxed);
    if (fingerReported)
        scanner->ftrScanSetDiodesStatus(device, kLedOn, kLedOff);
    else
        scanner->ftrScanSetDiodesStatus(device, kLedOff, kLedOn);
}

CaptureCore::PassEnd CaptureCore::loseDevice() {
    deviceOpen = false;
    setFingerReported(false);
    closeDevice();
    return notifyStatus(CAP_EVENT_SENSOR_UNPLUGGED) ? PassEnd::Next : PassEnd::Released;
}

void CaptureCore::closeDevice() {
    std::lock_guard<std::mutex> lock(deviceMutex);
    scanner->ftrScanCloseDevice(deviceHandle.load(std::memory_order_relaxed));
    deviceHandle = nullptr;
}

int32_t CaptureCore::exitLoop() {
    FtrHandle device = deviceHandle.load(std::memory_order_relaxed);
    if (device) {
        if (!overrideDefaultLed) scanner->ftrScanSetDiodesStatus(device, kLedOff, kLedOff);
        closeDevice();
    }
    deviceHandle = nullptr;
    releaseFrameBuffer();
    enterNoDevice();
    return CAP_OK;
}

CaptureCore::PassEnd CaptureCore::pause(uint32_t milliseconds) {
    if (!initialized) return PassEnd::Exit;
    return pacer->pause(milliseconds) ? PassEnd::Next : PassEnd::Exit;
}

bool CaptureCore::notifyStatus(int32_t event) {
    CapStatusCallback callback = statusCallback.load();
    return callHost([&] {
        if (callback) callback(identity.sensorIdBuffer(), event);
    });
}

bool CaptureCore::notifyCaptureStatus(int32_t event) {
    CapStatusCallback callback = captureStatusCallback.load();
    return callHost([&] {
        if (callback) callback(identity.sensorIdBuffer(), event);
    });
}

bool CaptureCore::deliverImage() {
    CapImageCallback callback = imageCallback.load();
    return callHost([&] {
        if (callback) callback(identity.sensorIdBuffer(), imageSize.width, imageSize.height, frameBuffer, 500, 500);
    });
}
