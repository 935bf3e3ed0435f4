// The host's side of the device fuzzer: the callbacks it receives, checked
// as they arrive against the rules every host relies on (21 before any 11,
// 10 or 20 for that sensor, an image after each 11, 10 only after 11, 20
// only after 21, nothing after finalize returns) and against what the
// scanner model answered (sensor ids, image records, pixels).
#ifndef FUZZ_DEVICE_HOSTCHECKER_H
#define FUZZ_DEVICE_HOSTCHECKER_H

#include <cstdint>
#include <string>

#include "ScannerModel.h"

class HostChecker {
public:
    explicit HostChecker(ScannerModel& model) : model_(model) {}
    void reset();
    // The object is initialized again: only the sensor ids seen stay.
    void beginSession();

    // What the host did, as its operations answered.
    void captureStarted(bool statusCallbackSet, bool imageCallbackSet);
    void captureStopped();
    void finalizeStarted();
    void finalizeReturned() { s_.finalized_ = true; }
    // The loop paused: a pass has ended.
    void passEnded();
    // The loop made a scanner call: an image due after event 11 is late.
    void loopCalledScanner() { checkImageFollowed(); }

    void status(const char* sensorId, int32_t event);
    void captureStatus(const char* sensorId, int32_t event);
    void image(const char* sensorId, int32_t width, int32_t height, const unsigned char* pixels, int32_t xResolution,
               int32_t yResolution);

    bool capturing() const { return s_.capturing_; }
    // Event 21 came and no event 20 since.
    bool plugged() const { return s_.plugged_; }
    bool finalizing() const { return s_.finalizing_; }
    // Sensor ids the host has seen announced: the latest and the one before.
    const std::string& announced() const { return s_.announced_; }
    const std::string& announcedBefore() const { return s_.announcedBefore_; }

private:
    void beginCallback(const char* sensorId);
    // An image is due after event 11 when an image callback is set by the
    // time the loop would deliver it (the 11 callback may change it).
    void checkImageFollowed();
    void checkPixels(int32_t width, int32_t height, const unsigned char* pixels) const;

    ScannerModel& model_;
    struct State {
        bool finalizing_ = false;
        bool finalized_ = false;
        bool plugged_ = false;
        bool capturing_ = false;
        bool stoppedThisPass_ = false;
        bool fingerPlaced_ = false;
        bool restartedSincePlaced_ = false;
        bool imageAwaited_ = false;
        bool statusCallbackSet_ = false;
        bool imageCallbackSet_ = false;
        std::string announced_ = "Futronic";
        std::string announcedBefore_ = "Futronic";
    } s_;
};

#endif
