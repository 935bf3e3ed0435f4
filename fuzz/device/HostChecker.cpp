/*
 * Checks the callbacks a host receives during a fuzz run against the scanner calls that model_ has
 * recorded, and reports a mismatch through fuzzFail. The state in s_ holds what was announced,
 * whether a capture runs and whether a finger event still waits for its image. Starting and
 * stopping a capture, finalizing and the end of a pass move that state, so they must be reported
 * in the order they happen. The three callbacks all go through beginCallback, then test the event
 * against state and model.
 */
#include "HostChecker.h"

#include <algorithm>
#include <cstring>

#include "ZoCapture.h"

namespace {
const size_t kSensorIdBuffer = 50;
// The four letters "Futr" and at most eight more characters.
const size_t kLongestSensorId = 12;
}  // namespace

void HostChecker::reset() { s_ = State{}; }

// Only the two announced ids outlive a session; everything else returns to its initial value.
// reset clears the ids as well.
void HostChecker::beginSession() {
    State next;
    next.announced_ = s_.announced_;
    next.announcedBefore_ = s_.announcedBefore_;
    s_ = next;
}

void HostChecker::captureStarted(bool statusCallbackSet, bool imageCallbackSet) {
    s_.capturing_ = true;
    // Allows a new event 11 for a finger that is still down, without an event 10 in between.
    s_.restartedSincePlaced_ = true;
    s_.statusCallbackSet_ = statusCallbackSet;
    s_.imageCallbackSet_ = imageCallbackSet;
}

void HostChecker::captureStopped() {
    s_.capturing_ = false;
    // Callbacks of the pass in which the stop fell are still accepted; passEnded withdraws this.
    s_.stoppedThisPass_ = true;
    s_.restartedSincePlaced_ = true;
}

// finalize stops a running capture first.
void HostChecker::finalizeStarted() {
    s_.finalizing_ = true;
    if (s_.capturing_) captureStopped();
}

void HostChecker::passEnded() {
    checkImageFollowed();
    s_.stoppedThisPass_ = false;
}

// An image is owed only when an image callback is set. The flag is dropped either way, so one
// event 11 is judged once.
void HostChecker::checkImageFollowed() {
    if (s_.imageAwaited_ && s_.imageCallbackSet_) fuzzFail("event 11 was not followed by its image");
    s_.imageAwaited_ = false;
}

void HostChecker::beginCallback(const char* sensorId) {
    if (s_.finalized_) fuzzFail("a callback after finalize returned");
    if (!sensorId) fuzzFail("a callback without a sensor id");
    // strnlen stops at 50 bytes, so a missing terminator is found without reading on past the
    // buffer.
    const size_t length = strnlen(sensorId, kSensorIdBuffer);
    if (length == kSensorIdBuffer) fuzzFail("a sensor id not terminated within its buffer");
    if (length > kLongestSensorId || std::strncmp(sensorId, "Futr", 4) != 0)
        fuzzFail("a sensor id that is not the prefix and at most eight more characters");
    if (model_.expected().sensorId != sensorId) fuzzFail("a callback names another sensor id than the current one");
    checkImageFollowed();
}

void HostChecker::status(const char* sensorId, int32_t event) {
    fuzzTrace("event %d %s\n", event, sensorId ? sensorId : "(null)");
    if (event == CAP_EVENT_SENSOR_PLUGGED) {
        if (s_.plugged_) fuzzFail("event 21 again without event 20");
        // The identification under way is complete once its event comes.
        model_.identified();
        beginCallback(sensorId);
        if (model_.lastLoopCall(0) != k_ftrScanGetDeviceInfo && model_.lastLoopCall(0) != k_ftrScanGetSerialNumber)
            fuzzFail("event 21 does not follow the identification");
        s_.plugged_ = true;
        s_.capturing_ = false;
        s_.fingerPlaced_ = false;
        // The old id has to be moved before the next line overwrites it.
        s_.announcedBefore_ = s_.announced_;
        s_.announced_ = sensorId;
        return;
    }
    beginCallback(sensorId);
    if (event != CAP_EVENT_SENSOR_UNPLUGGED) fuzzFail("the status callback received a capture event");
    if (!s_.plugged_) fuzzFail("event 20 without event 21");
    // Two conditions: no handle is open any more, and closing was the latest loop call.
    if (model_.handleOpen() || model_.lastLoopCall(0) != k_ftrScanCloseDevice)
        fuzzFail("event 20 does not follow the closing of the device");
    s_.plugged_ = false;
    s_.fingerPlaced_ = false;
}

void HostChecker::captureStatus(const char* sensorId, int32_t event) {
    fuzzTrace("event %d %s\n", event, sensorId ? sensorId : "(null)");
    beginCallback(sensorId);
    if (!s_.plugged_) fuzzFail("a finger event for a sensor not announced with event 21");
    if (!s_.capturing_ && !s_.stoppedThisPass_) fuzzFail("a finger event while no capture runs");
    if (event == CAP_EVENT_FINGER_PLACED) {
        // A second event 11 needs an event 10, or a start or stop of the capture, since the first.
        if (s_.fingerPlaced_ && !s_.restartedSincePlaced_) fuzzFail("event 11 twice in one touch");
        if (!model_.lastFrame().read) fuzzFail("event 11 without a frame read");
        // Index 0 is the latest loop call and 1 the one before it, so the property is read first
        // and the LED set after it.
        if (model_.lastLoopCall(1) != k_ftrScanGetProperty || model_.lastLoopCall(0) != k_ftrScanSetDiodesStatus ||
            !model_.lastLedWas(255, 0))
            fuzzFail("event 11 does not follow the capture property and the green LED");
        s_.fingerPlaced_ = true;
        s_.restartedSincePlaced_ = false;
        // From here the image must come before any other callback and before the pass ends.
        s_.imageAwaited_ = true;
    } else if (event == CAP_EVENT_FINGER_REMOVED) {
        if (!s_.fingerPlaced_) fuzzFail("event 10 without event 11");
        if (model_.lastFrame().read) fuzzFail("event 10 after a frame was read");
        s_.fingerPlaced_ = false;
    } else {
        fuzzFail("the capture status callback received a sensor event");
    }
}

void HostChecker::image(const char* sensorId, int32_t width, int32_t height, const unsigned char* pixels,
                        int32_t xResolution, int32_t yResolution) {
    fuzzTrace("image %d x %d\n", width, height);
    // Remembered and cleared before beginCallback, whose checkImageFollowed would otherwise report
    // this very image as missing.
    const bool afterPlaced = s_.imageAwaited_;
    s_.imageAwaited_ = false;
    beginCallback(sensorId);
    if (!s_.plugged_) fuzzFail("an image for a sensor not announced with event 21");
    if (!s_.capturing_ && !s_.stoppedThisPass_) fuzzFail("an image while no capture runs");
    if (xResolution != 500 || yResolution != 500) fuzzFail("an image whose resolution is not 500 x 500");
    const ScanImageSize* record = model_.openRecord();
    if (!record) fuzzFail("an image while no device with an image size is open");
    if (width != record->width || height != record->height) fuzzFail("an image of another size than the record's");
    // Widened to 64 bits before multiplying, since the product of two int32_t values can overflow
    // 32 bits.
    if (width < 1 || height < 1 || static_cast<int64_t>(width) * height > record->imageSize)
        fuzzFail("an image from a record that cannot hold it");
    if (!pixels) fuzzFail("an image without pixels");
    // Without a status callback no event 11 can be expected, so a frame may then arrive
    // unannounced.
    if (model_.lastFrame().read && !afterPlaced && s_.statusCallbackSet_)
        fuzzFail("a frame delivered without event 11");
    // With no frame read, only a fake finger verdict justifies an image, and checkPixels then
    // wants it all zero.
    if (!model_.lastFrame().read && !model_.fakeVerdictGiven())
        fuzzFail("an image after a failed frame read that was not a fake finger");
    if (!model_.lastFrame().read &&
        (model_.lastLoopCall(1) != k_ftrScanGetLastError || model_.lastLoopCall(0) != k_ftrScanGetProperty))
        fuzzFail("the fake finger image does not follow the verdict and the capture property");
    checkPixels(width, height, pixels);
}

// Every pixel is compared (memcmp is checked by AddressSanitizer), so that
// a buffer smaller than width x height is caught.
void HostChecker::checkPixels(int32_t width, int32_t height, const unsigned char* pixels) const {
    // At least 1, because image has already refused sides below 1.
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    const FrameWritten& frame = model_.lastFrame();
    // The frame's first bytes are compared one by one and the rest against its fill value. For a
    // fake finger the head is 0 long, so the fill test covers the whole image. With 10 pixels and
    // a head of 4, pixel 4 must equal the fill, then pixels 4 to 8 are compared with 5 to 9.
    const size_t head = frame.read ? std::min(count, sizeof frame.head) : 0;
    const unsigned char fill = frame.read ? frame.fill : 0;
    bool same = std::memcmp(pixels, frame.head, head) == 0;
    // The rest is one value throughout when each byte equals the next.
    if (same && count > head)
        same = pixels[head] == fill && std::memcmp(pixels + head, pixels + head + 1, count - head - 1) == 0;
    if (!same) fuzzFail(frame.read ? "the image is not the frame read" : "the fake finger image is not all zero");
}
