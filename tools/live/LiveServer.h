// The live page's web server: HTTP on 127.0.0.1 only, on a thread of its
// own, answering what routeLiveRequest lets through (the page, its script
// and style, and the event stream). Each page that listens gets every event
// of the feed, images inside, as it comes, by server-sent events.
#ifndef TOOLS_LIVE_LIVESERVER_H
#define TOOLS_LIVE_LIVESERVER_H

#include <cstdint>
#include <memory>
#include <string>

#include "tools/live/LiveFeed.h"

class LiveServer {
public:
    // The feed must outlive the server.
    explicit LiveServer(LiveFeed& feed);
    ~LiveServer();
    LiveServer(const LiveServer&) = delete;
    LiveServer& operator=(const LiveServer&) = delete;

    // Draws a new token and listens on 127.0.0.1:port (0: a free port the
    // system picks); false with the reason when it cannot.
    bool start(uint16_t port, std::string& error);
    // Closes every connection and ends the server's thread; also done by
    // the destructor.
    void stop();

    uint16_t port() const;
    const std::string& token() const;
    // "http://127.0.0.1:PORT/TOKEN/".
    std::string address() const;

    // The server's own state, known to its source file only.
    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

#endif
