// zocap live: a capture session (or, with an enrolment plan, an enrolment)
// whose every event the person at the scanner also sees on a page served on
// this machine only, for as long as the session runs.
#ifndef TOOLS_LIVE_LIVESESSION_H
#define TOOLS_LIVE_LIVESESSION_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "tools/capture/Enrolment.h"
#include "tools/cli/CommandLine.h"
#include "ZoCapture.h"

struct LiveSettings {
    // 0: a free port the system picks.
    uint16_t port = 0;
    std::optional<EnrolmentPlan> enrolment;
};

// The first line a live session prints: "live page: ADDRESS".
std::string livePageLine(const std::string& address);

// Serves the page, prints its address, runs the session as Session::run
// does and answers its exit status; an error when the page cannot be served.
int runLiveSession(const Options& options, const LiveSettings& settings, ZoCaptureBase* capture,
                   std::function<std::string()> startUpProblem);

#endif
