// A session as the live page shows it: every image as the live frame, each
// touch in the list of prints, the scanner, the instruction and the
// enrolment's progress, all handed to the feed the page's server reads.
#ifndef TOOLS_LIVE_LIVEPAGEOBSERVER_H
#define TOOLS_LIVE_LIVEPAGEOBSERVER_H

#include "tools/capture/SessionObserver.h"
#include "tools/live/LiveFeed.h"

class LivePageObserver : public SessionObserver {
public:
    explicit LivePageObserver(LiveFeed& feed) : feed_(feed) {}

    void scannerPlugged(const std::string& sensorId, const std::string& model,
                        const std::string& serialNumber) override;
    void scannerUnplugged() override;
    void fingerPlaced() override { feed_.finger(true); }
    void fingerRemoved() override { feed_.finger(false); }
    void imageDelivered(const SessionImage& image) override;
    void instruction(const std::string& text) override { feed_.instruction(text); }
    void enrolmentProgress(const EnrolmentProgress& progress) override;
    void sessionEnded(const std::string& text) override { feed_.ended(text); }

private:
    LiveFeed& feed_;
};

#endif
