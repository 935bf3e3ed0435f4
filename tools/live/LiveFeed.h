// What the live page shows, as a stream of events: the session's thread
// tells the feed what happened, the page's server reads it on its own
// thread. Each event is one JSON object; a page that connects (or falls
// behind) first gets the snapshot, the events that rebuild the page as it
// stands, then every later event in order.
#ifndef TOOLS_LIVE_LIVEFEED_H
#define TOOLS_LIVE_LIVEFEED_H

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "imaging/GreyImage.h"
#include "platform/annotated_mutex.h"

struct LiveScanner {
    bool plugged = false;
    std::string sensorId, model, serialNumber;
};

// An image as the plug-in delivered it, shown at once.
struct LiveFrame {
    GreyImage image;
    int quality = 0;
    std::string prompt;  // what the person should do about it; empty: nothing
    bool fakeFinger = false;
};

// A touch the session counted or turned away, for the list of prints.
struct LivePrint {
    unsigned number = 0;  // the image's number, as in the file names
    GreyImage image;
    int quality = 0;
    std::vector<std::string> marks;  // "fake finger", "poor", "turned away", "right index 2 of 3"
    std::string prompt;
    std::vector<std::string> files;
};

struct LiveEnrolment {
    std::string finger;  // "right index"
    int taken = 0, wanted = 0;
    int fingerNumber = 0, fingerCount = 0;  // 1-based
    bool done = false;
};

struct LiveEvent {
    uint64_t id = 0;
    std::string json;
};

class LiveFeed {
public:
    // Each image travels inside its event, as a data: URI of a PNG, so that
    // a page has it the moment it hears of it and keeps it after the tool
    // has ended. The log keeps the latest events up to a size; the snapshot
    // holds thumbnails of the latest prints only.
    static constexpr std::size_t kEventBytesKept = std::size_t(16) << 20;
    static constexpr std::size_t kEventsKept = 4096;
    static constexpr std::size_t kPrintImagesKept = 300;
    static constexpr uint64_t kSnapshot = ~uint64_t(0);

    // Called, outside the feed's lock, after each new event. Once
    // setListener returns, the listener it replaced is no longer running.
    void setListener(std::function<void()> listener) ZOCAP_EXCLUDES(listenerMutex_);

    void scanner(const LiveScanner& scanner) ZOCAP_EXCLUDES(mutex_);
    void finger(bool on) ZOCAP_EXCLUDES(mutex_);
    // The whole image, at once.
    void frame(const LiveFrame& frame) ZOCAP_EXCLUDES(mutex_);
    // A thumbnail half the size each way.
    void print(const LivePrint& print) ZOCAP_EXCLUDES(mutex_);
    // What the person is asked to do now: "place a finger on the scanner".
    void instruction(const std::string& text) ZOCAP_EXCLUDES(mutex_);
    void enrolment(const LiveEnrolment& enrolment) ZOCAP_EXCLUDES(mutex_);
    // The session is over, and how it went.
    void ended(const std::string& text) ZOCAP_EXCLUDES(mutex_);

    // The events after the one with id `after` (0: from the first); when
    // some of them are no longer kept, or after is kSnapshot, the snapshot
    // instead. lastId is the id of the last event the answer covers.
    std::vector<LiveEvent> eventsAfter(uint64_t after, uint64_t& lastId) const ZOCAP_EXCLUDES(mutex_);

private:
    struct KeptPrint {
        std::string head, tail;  // the event's text before and after its image
        std::string image;       // data: URI, or empty once no longer kept
    };

    // Adds the event to the log; the caller then calls notify, unlocked.
    void publishLocked(const std::string& json) ZOCAP_REQUIRES(mutex_);
    void notify() ZOCAP_EXCLUDES(listenerMutex_);
    // Publishes the event as the latest of its kind, which the member holds.
    void replaceState(std::string LiveFeed::*latest, const std::string& json) ZOCAP_EXCLUDES(mutex_);

    Mutex listenerMutex_;
    std::function<void()> listener_ ZOCAP_GUARDED_BY(listenerMutex_);
    mutable Mutex mutex_;
    uint64_t nextId_ ZOCAP_GUARDED_BY(mutex_) = 1;
    uint64_t frameCount_ ZOCAP_GUARDED_BY(mutex_) = 0;
    std::deque<LiveEvent> events_ ZOCAP_GUARDED_BY(mutex_);
    std::size_t eventBytes_ ZOCAP_GUARDED_BY(mutex_) = 0;
    // The page as it stands: the latest of each kind, and every print.
    std::string scanner_ ZOCAP_GUARDED_BY(mutex_), finger_ ZOCAP_GUARDED_BY(mutex_), frame_ ZOCAP_GUARDED_BY(mutex_),
        instruction_ ZOCAP_GUARDED_BY(mutex_), enrolment_ ZOCAP_GUARDED_BY(mutex_), ended_ ZOCAP_GUARDED_BY(mutex_);
    std::vector<KeptPrint> prints_ ZOCAP_GUARDED_BY(mutex_);
};

#endif
