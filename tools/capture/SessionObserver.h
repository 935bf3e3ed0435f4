// What else watches a session besides the terminal: the live page. The
// session calls these on its own (the main) thread, in the order things
// happened; an observer must not call back into the session.
#ifndef TOOLS_SESSIONOBSERVER_H
#define TOOLS_SESSIONOBSERVER_H

#include <string>
#include <vector>

#include "imaging/GreyImage.h"
#include "tools/capture/QualityGate.h"

// An image the plug-in delivered, as the session judged it.
struct SessionImage {
    unsigned number = 0;  // as in the file names
    const GreyImage* image = nullptr;
    ImageQuality quality;
    bool fakeFinger = false;
    std::string prompt;  // what the person should do about it; empty: nothing
    // A touch of its own (a fake finger lying on gives an image every pass).
    bool newTouch = true;
    // "fake finger", "poor", "made again", "right index 2 of 3", "turned away".
    std::vector<std::string> marks;
    std::vector<std::string> files;
};

struct EnrolmentProgress {
    std::string finger;
    int taken = 0, wanted = 0;
    int fingerNumber = 0, fingerCount = 0;
    bool done = false;
};

class SessionObserver {
public:
    virtual ~SessionObserver() = default;

    virtual void scannerPlugged(const std::string& sensorId, const std::string& model,
                                const std::string& serialNumber) = 0;
    virtual void scannerUnplugged() = 0;
    virtual void fingerPlaced() = 0;
    virtual void fingerRemoved() = 0;
    // Every image, as it comes.
    virtual void imageDelivered(const SessionImage& image) = 0;
    // What the person is asked to do now.
    virtual void instruction(const std::string& text) = 0;
    virtual void enrolmentProgress(const EnrolmentProgress& progress) = 0;
    // The session is over: how it went.
    virtual void sessionEnded(const std::string& text) = 0;
};

#endif
