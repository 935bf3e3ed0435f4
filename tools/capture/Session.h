// One run of the wait, info or capture command against an initialized
// capture object: the main thread's side of the event queue.
#ifndef TOOLS_SESSION_H
#define TOOLS_SESSION_H

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/files/CaptureReport.h"
#include "tools/capture/Callbacks.h"
#include "tools/cli/CommandLine.h"
#include "tools/capture/Enrolment.h"
#include "tools/cli/ExitStatus.h"
#include "tools/cli/JsonLines.h"
#include "tools/capture/EventQueue.h"
#include "tools/capture/ScannerWatch.h"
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
    // Empty when a scanner can come; else why none can, said instead of
    // "waiting for a scanner".
    std::string whyNoScannerCanCome();
    void watchScanner();
    void checkClock();
    void handle(const ToolEvent& event);
    void pluggedEvent(const ToolEvent& event);
    void listInformation(const ToolEvent& event);
    void imageEvent(const ToolEvent& event);
    // The image in each format: the files' names and paths, and the paths as
    // one line. False, with the files of this image removed, when one of
    // them could not be saved.
    bool saveImage(const ToolEvent& event, const GreyImage& grey, int quality, std::vector<std::string>& names,
                   std::vector<std::string>& paths, std::string& saved);
    void captureImage(const ToolEvent& event, SessionImage& seen);
    void turnAwayFake(const ToolEvent& event, SessionImage& seen);
    void tellPrompt(const ToolEvent& event, const SessionImage& seen);
    void enrolImage(const ToolEvent& event, const GreyImage& grey, SessionImage& seen);
    void finishEnrolment(const ToolEvent& event);
    void tellEnrolmentProgress();
    // Says what the person is asked to do now, to the terminal and the page.
    void ask(const ToolEvent& event, const std::string& text);
    void waitForScanner();
    // The session is over: the line, its object, and the outcome.
    void end(Outcome outcome, const std::string& text, const JsonObject& object);
    // "; 2 touches turned away (1 too poor, 1 fake finger)", or nothing.
    std::string turnedAwaySummary() const;
    JsonObject turnedAwayJson() const;
    // The summary of a session that ends before its touches are made.
    void sayStopped();
    void removeFiles(const std::vector<std::string>& names);
    // The page grows as the session goes; it is told how the session ended.
    // While images keep coming a page that cannot grow fails the session,
    // which would save images the page does not name.
    void reportAppendFailure();
    std::string reportLag() const;
    void finishReport();
    bool touchesReached() const;
    void reportTimeout();
    int finalizePlugin();
    void fail(const std::string& message);
    // On the error stream, and with --json also as an error object.
    void tellError(const std::string& message) const;
    // A line of the timeline, printed unless --json asks for objects, which
    // emit writes instead.
    void say(const std::string& line) const;
    void emit(const JsonObject& object) const;
    // What the person at the scanner is asked to do.
    void prompt(const ToolEvent& event, const std::string& text) const;
    JsonObject summaryJson() const;
    JsonObject enrolmentJson(const ToolEvent& event, const Enrolment::Judgement& judgement) const;

    const Options& options_;
    JsonLines json_;
    ZoCaptureBase* capture_;
    std::function<std::string()> startUpProblem_;
    EventQueue queue_;
    CaptureReport report_;
    CallbackContext context_;
    std::unique_ptr<ScannerWatch> watch_;
    bool scannerPlugged_ = false;
    uint32_t watchTick_ = 0;
    Outcome outcome_ = Outcome::Running;
    uint32_t startTick_ = 0;
    unsigned imagesSaved_ = 0;
    unsigned touches_ = 0;
    unsigned imagesInReport_ = 0;
    unsigned poorTurnedAway_ = 0;
    unsigned fakeTurnedAway_ = 0;
    bool inFakeTouch_ = false;
    unsigned reportTouches_ = 0;
    bool reportFailureShown_ = false;
    uint32_t lastFakeTick_ = 0;
    bool lastImageFake_ = false;
    SessionObserver* observer_ = nullptr;
    std::optional<Enrolment> enrolment_;
    std::vector<AnsiNistFingerImage> enrolled_;
    // How the session ended, for the page.
    std::string endText_;
};

#endif
