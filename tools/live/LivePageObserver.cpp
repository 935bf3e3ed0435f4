#include "tools/live/LivePageObserver.h"

void LivePageObserver::scannerPlugged(const std::string& sensorId, const std::string& model,
                                      const std::string& serialNumber) {
    feed_.scanner(LiveScanner{true, sensorId, model, serialNumber});
}

void LivePageObserver::scannerUnplugged() { feed_.scanner(LiveScanner{}); }

void LivePageObserver::imageDelivered(const SessionImage& image) {
    LiveFrame frame;
    if (image.image) frame.image = *image.image;
    frame.quality = image.quality.assessment.score;
    frame.prompt = image.prompt;
    frame.fakeFinger = image.fakeFinger;
    feed_.frame(frame);
    if (!image.newTouch) return;
    LivePrint print;
    print.number = image.number;
    print.image = frame.image;
    print.quality = frame.quality;
    print.marks = image.marks;
    print.prompt = image.prompt;
    print.files = image.files;
    feed_.print(print);
}

void LivePageObserver::enrolmentProgress(const EnrolmentProgress& p) {
    feed_.enrolment(LiveEnrolment{p.finger, p.taken, p.wanted, p.fingerNumber, p.fingerCount, p.done});
}
