#include "tools/live/LiveSession.h"

#include <iostream>
#include <utility>

#include "tools/capture/Session.h"
#include "tools/cli/JsonLines.h"
#include "tools/live/LiveFeed.h"
#include "tools/live/LivePageObserver.h"
#include "tools/live/LiveServer.h"

std::string livePageLine(const std::string& address) { return "live page: " + address; }

int runLiveSession(const Options& options, const LiveSettings& settings, ZoCaptureBase* capture,
                   std::function<std::string()> startUpProblem) {
    LiveFeed feed;
    LiveServer server(feed);
    std::string error;
    if (!server.start(settings.port, error)) {
        std::cerr << "zocap: " << error << std::endl;
        if (options.json) JsonLines(std::cout).write(JsonObject("error").field("message", error));
        return kExitError;
    }
    if (options.json) JsonLines(std::cout).write(JsonObject("live page").field("address", server.address()));
    else
        std::cout << livePageLine(server.address())
                  << "\n(open it in a browser on this machine; the address is the key)" << std::endl;
    LivePageObserver observer(feed);
    SessionExtras extras;
    extras.observer = &observer;
    extras.enrolment = settings.enrolment;
    Session session(options, capture, std::move(startUpProblem), extras);
    const int status = session.run();
    server.stop();
    return status;
}
