// One run of the wait, info or capture command against an initialized
// capture object: the main thread's side of the event queue.
#ifndef TOOLS_SESSION_H
#define TOOLS_SESSION_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tools/files/CaptureReport.h"
#include "tools/capture/Callbacks.h"
#include "tools/cli/CommandLine.h"
#include "tools/capture/Enrolment.h"
#include "tools/cli/ExitStatus.h"
#include "tools/capture/EventQueue.h"
#include "tools/capture/SessionObserver.h"
#include "imaging/records/AnsiNistTransaction.h"
#include "ZoCapture.h"

// What a capture session may do besides counting touches.
struct SessionExtras {
    // Told of everything the person at the scanner should see (the live page).
    SessionObserver* observer = nullptr;
    // Set: the session is this enrolment, and ends when it is done, rather
    // than after a number of touches; the prints taken are also written as
    // one ANSI/NIST-ITL transaction.
    std::optional<EnrolmentPlan> enrolment;
};

class Session {
public:
    // startUpProblem, asked once initialize has succeeded, names a reason not
    // to wait for a scanner at all (empty: none).
    Session(const Options& options, ZoCaptureBase* capture, std::function<std::string()> startUpProblem,
            SessionExtras extras = SessionExtras());
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Initializes the plug-in, handles events until the command is done, and
    // finalizes; answers the exit status.
    int run();

private:
    enum class Outcome { Running, Done, Failed, TimedOut, Interrupted };

    bool prepareOutputDirectory();
    bool initializePlugin();
    void checkClock();
    void handle(const ToolEvent& event);
    void pluggedEvent(const ToolEvent& event);
    void listInformation(const ToolEvent& event);
    void imageEvent(const ToolEvent& event);
    bool saveImage(const ToolEvent& event, const GreyImage& grey, int quality, std::vector<std::string>& names,
                   std::string& saved);
    void captureImage(const ToolEvent& event, SessionImage& seen);
    void enrolImage(const ToolEvent& event, const GreyImage& grey, SessionImage& seen);
    void finishEnrolment(const ToolEvent& event);
    void tellEnrolmentProgress();
    // Says what the person is asked to do now, to the terminal and the page.
    void ask(const std::string& text);
    void end(Outcome outcome, const std::string& text);
    // The page holds every thumbnail: while images keep coming it is written
    // again at most once a second, and whole when the session ends.
    void writeReport(bool sessionEnds);
    bool touchesReached() const;
    void reportTimeout();
    int finalizePlugin();
    void fail(const std::string& message);

    const Options& options_;
    ZoCaptureBase* capture_;
    std::function<std::string()> startUpProblem_;
    EventQueue queue_;
    CaptureReport report_;
    CallbackContext context_;
    Outcome outcome_ = Outcome::Running;
    uint32_t startTick_ = 0;
    unsigned imagesSaved_ = 0;
    unsigned touches_ = 0;
    bool inFakeTouch_ = false;
    bool reportWritten_ = false;
    uint32_t reportTick_ = 0;
    uint32_t lastFakeTick_ = 0;
    bool lastImageFake_ = false;
    SessionObserver* observer_ = nullptr;
    std::optional<Enrolment> enrolment_;
    std::vector<AnsiNistFingerImage> enrolled_;
    // How the session ended, for the page.
    std::string endText_;
};

#endif
