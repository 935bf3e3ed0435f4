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

}  // namespace

bool CaptureCore::onMonitorThread() const { return loopThread.load() == platformCurrentThreadId(); }

// The loop reports everything through the host's callbacks; its result, the
// thread's, is kept by the thread record and read by nobody.
int32_t CaptureCore::run() {
    loopThread = platformCurrentThreadId();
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
    // A halt has closed the device already; a release ran the exit itself.
    if (end != PassEnd::Released && end != PassEnd::Halt) exitLoop();
    pacer->loopEnded();
    loopThread = 0;
    release();
    return CAP_OK;
}

void CaptureCore::enterNoDevice() {
    deviceOpen = false;
    endCapture();
}

// Under the scanner lock, which host operations test deviceOpen under.
void CaptureCore::enterAnnounced() {
    deviceOpen = true;
    endCapture();
}

void CaptureCore::withdrawDevice() { deviceOpen = false; }

void CaptureCore::endCapture() {
    MutexLock lock(captureMutex);
    capturing = false;
    fingerReported = false;
    ++captureGeneration;
}

void CaptureCore::setFingerReported(bool reported) { fingerReported = reported; }

// A stop on a host thread during this pass's event 11, perhaps followed by
// a new start, left fingerReported cleared for a capture that has seen no
// touch yet.
void CaptureCore::reportFingerForThisPass() {
    MutexLock lock(captureMutex);
    if (captureOfThisPassCurrent()) fingerReported = true;
}

bool CaptureCore::captureOfThisPassCurrent() const { return passCapturing && captureGeneration == captureOfThisPass; }

CaptureCore::PassEnd CaptureCore::openSequence() {
    switch (openAndIdentify()) {
        case OpenOutcome::NoDevice:
        case OpenOutcome::Failed: return pause(kOpenRetryPauseMs);
        case OpenOutcome::Halted: return PassEnd::Halt;
        case OpenOutcome::Identified: break;
    }
    return notifyStatus(CAP_EVENT_SENSOR_PLUGGED) ? PassEnd::Next : PassEnd::Released;
}

// One step under the scanner lock: host operations wait for it only while a
// device is announced, which none is here.
CaptureCore::OpenOutcome CaptureCore::openAndIdentify() {
    MutexLock lock(scannerMutex);
    FtrHandle device = scanner->ftrScanOpenDevice();
    deviceHandle = device;
    if (!device) return OpenOutcome::NoDevice;
    if (!scanner->ftrScanGetImageSize(device, &imageSize) || !acceptImageSize() || !allocateFrameBuffer()) {
        failOpen(false);
        return OpenOutcome::Failed;
    }
    if (!parametersApplied) applyDefaultDetectionSettings();
    if (!scanner->ftrScanSetOptions(device, kConfigurationOption, kConfigurationOption)) {
        failOpen(true);
        return OpenOutcome::Failed;
    }
    if (!identity.identify(*scanner, device)) {
        closeDeviceLocked();
        releaseFrameBuffer();
        return OpenOutcome::Halted;
    }
    enterAnnounced();
    return OpenOutcome::Identified;
}

void CaptureCore::failOpen(bool releaseFrame) {
    if (releaseFrame) releaseFrameBuffer();
    closeDeviceLocked();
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

// Under the scanner lock, with the device open and not yet announced.
void CaptureCore::applyDefaultDetectionSettings() {
    FtrHandle device = deviceHandle.load(std::memory_order_relaxed);
    sendLfd(*scanner, device, 1);
    sendLfdLevel(*scanner, device, 2);
    sendLfdParam(*scanner, device, 1);
}

CaptureCore::PassEnd CaptureCore::idlePass() {
    setFingerReported(false);
    const bool gone = withScanner([this](FutronicInter& library, FtrHandle device) {
        platformSetLastError(0);
        return !library.ftrScanIsFingerPresent(device, fingerPresenceArea) && meansDeviceGone(platformLastError());
    });
    if (gone) return loseDevice();
    if (!overrideDefaultLed) setLoopLeds(kLedOff, kLedOff);
    return pause(kPassPauseMs);
}

namespace {
struct FrameRead {
    bool read;
    uint32_t systemError;
    uint32_t libraryError;
};
}  // namespace

CaptureCore::PassEnd CaptureCore::capturePass() {
    {
        MutexLock lock(captureMutex);
        // A host thread may have stopped the capture since the pass was
        // chosen: then it calls none of that capture's callbacks.
        captureOfThisPass = captureGeneration;
        passCapturing = capturing.load(std::memory_order_relaxed);
    }
    const FrameRead frame = withScanner([this](FutronicInter& library, FtrHandle device) {
        std::memset(frameBuffer, 0, frameBufferSize);
        platformSetLastError(0);
        FrameRead outcome{library.ftrScanGetFrame(device, frameBuffer, nullptr) != 0, 0, 0};
        // Taken at once: any later call may overwrite it.
        outcome.systemError = platformLastError();
        if (!outcome.read) outcome.libraryError = library.ftrScanGetLastError();
        return outcome;
    });
    if (frame.read) {
        if (!fingerReported && !deliverFirstFrame()) return PassEnd::Released;
    } else {
        if (frame.libraryError == kScanErrorFakeFinger && !deliverFakeFingerImage()) return PassEnd::Released;
        if (fingerReported) {
            if (!notifyCaptureStatus(CAP_EVENT_FINGER_REMOVED)) return PassEnd::Released;
            setFingerReported(false);
        }
        if (meansDeviceGone(frame.systemError)) return loseDevice();
    }
    applyCaptureLedRule();
    return pause(kPassPauseMs);
}

bool CaptureCore::deliverFirstFrame() {
    readCaptureProperty("SPOOF_SCORE");
    setLoopLeds(kLedOn, kLedOff);
    if (!notifyCaptureStatus(CAP_EVENT_FINGER_PLACED)) return false;
    reportFingerForThisPass();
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
    if (fingerReported) setLoopLeds(kLedOn, kLedOff);
    else setLoopLeds(kLedOff, kLedOn);
}

void CaptureCore::setLoopLeds(uint8_t green, uint8_t red) {
    withScanner([&](FutronicInter& library, FtrHandle device) { library.ftrScanSetDiodesStatus(device, green, red); });
}

CaptureCore::PassEnd CaptureCore::loseDevice() {
    setFingerReported(false);
    {
        MutexLock lock(scannerMutex);
        withdrawDevice();
        closeDeviceLocked();
    }
    return notifyStatus(CAP_EVENT_SENSOR_UNPLUGGED) ? PassEnd::Next : PassEnd::Released;
}

void CaptureCore::closeDeviceLocked() {
    scanner->ftrScanCloseDevice(deviceHandle.load(std::memory_order_relaxed));
    deviceHandle = nullptr;
}

void CaptureCore::exitLoop() {
    {
        MutexLock lock(scannerMutex);
        withdrawDevice();
        if (FtrHandle device = deviceHandle.load(std::memory_order_relaxed)) {
            if (!overrideDefaultLed) scanner->ftrScanSetDiodesStatus(device, kLedOff, kLedOff);
            closeDeviceLocked();
        }
    }
    releaseFrameBuffer();
    enterNoDevice();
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
    return callCaptureHost([&] {
        CapStatusCallback callback = captureStatusCallback.load();
        if (callback) callback(identity.sensorIdBuffer(), event);
    });
}

bool CaptureCore::deliverImage() {
    return callCaptureHost([&] {
        CapImageCallback callback = imageCallback.load();
        if (callback) callback(identity.sensorIdBuffer(), imageSize.width, imageSize.height, frameBuffer, 500, 500);
    });
}
