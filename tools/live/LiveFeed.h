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
#include <map>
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
    // Images are kept for the page to fetch: the latest few frames whole, and
    // a thumbnail of each of the latest prints.
    static constexpr std::size_t kFramesKept = 8;
    static constexpr std::size_t kPrintsKept = 1000;
    static constexpr std::size_t kEventsKept = 512;

    // Called, outside the feed's lock, after each new event. Once
    // setListener returns, the listener it replaced is no longer running.
    void setListener(std::function<void()> listener) ZOCAP_EXCLUDES(listenerMutex_);

    void scanner(const LiveScanner& scanner) ZOCAP_EXCLUDES(mutex_);
    void finger(bool on) ZOCAP_EXCLUDES(mutex_);
    void frame(const LiveFrame& frame) ZOCAP_EXCLUDES(mutex_);
    void print(const LivePrint& print) ZOCAP_EXCLUDES(mutex_);
    // What the person is asked to do now: "place a finger on the scanner".
    void instruction(const std::string& text) ZOCAP_EXCLUDES(mutex_);
    void enrolment(const LiveEnrolment& enrolment) ZOCAP_EXCLUDES(mutex_);
    // The session is over, and how it went.
    void ended(const std::string& text) ZOCAP_EXCLUDES(mutex_);

    // The events after the one with id `after` (0: from the first); when
    // some of them are no longer kept, or after is kSnapshot, the snapshot
    // instead. lastId is the id of the last event the answer covers.
    static constexpr uint64_t kSnapshot = ~uint64_t(0);
    std::vector<LiveEvent> eventsAfter(uint64_t after, uint64_t& lastId) const ZOCAP_EXCLUDES(mutex_);

    // "frame/3.png" or "print/2.png" as a PNG; false when not (or no longer) kept.
    bool image(const std::string& name, std::vector<unsigned char>& png) const ZOCAP_EXCLUDES(mutex_);

private:
    // Adds the event to the log; the caller then calls notify, unlocked.
    void publishLocked(const std::string& json) ZOCAP_REQUIRES(mutex_);
    void notify() ZOCAP_EXCLUDES(listenerMutex_);
    void replaceState(std::string& slot, const std::string& json) ZOCAP_EXCLUDES(mutex_);
    void keepImage(const std::string& name, std::vector<unsigned char>&& png, std::deque<std::string>& order,
                   std::size_t limit) ZOCAP_REQUIRES(mutex_);

    Mutex listenerMutex_;
    std::function<void()> listener_ ZOCAP_GUARDED_BY(listenerMutex_);
    mutable Mutex mutex_;
    uint64_t nextId_ ZOCAP_GUARDED_BY(mutex_) = 1;
    uint64_t frameCount_ ZOCAP_GUARDED_BY(mutex_) = 0;
    std::deque<LiveEvent> events_ ZOCAP_GUARDED_BY(mutex_);
    // The page as it stands: the latest of each kind, and every print.
    std::string scanner_ ZOCAP_GUARDED_BY(mutex_), finger_ ZOCAP_GUARDED_BY(mutex_),
        frame_ ZOCAP_GUARDED_BY(mutex_), instruction_ ZOCAP_GUARDED_BY(mutex_),
        enrolment_ ZOCAP_GUARDED_BY(mutex_), ended_ ZOCAP_GUARDED_BY(mutex_);
    std::vector<std::string> prints_ ZOCAP_GUARDED_BY(mutex_);
    std::map<std::string, std::vector<unsigned char>> images_ ZOCAP_GUARDED_BY(mutex_);
    std::deque<std::string> frameNames_ ZOCAP_GUARDED_BY(mutex_), printNames_ ZOCAP_GUARDED_BY(mutex_);
};

#endif
