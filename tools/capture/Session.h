// One run of the wait, info or capture command against an initialized
// capture object: the main thread's side of the event queue.
#ifndef TOOLS_SESSION_H
#define TOOLS_SESSION_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/files/CaptureReport.h"
#include "tools/capture/Callbacks.h"
#include "tools/cli/CommandLine.h"
#include "tools/capture/EventQueue.h"
#include "tools/capture/ScannerWatch.h"
#include "ZoCapture.h"

// Exit status of the tool.
enum ExitStatus : int {
    kExitDone = 0,
    kExitError = 1,
    kExitUsage = 2,
    kExitTimedOut = 3,
    kExitInterrupted = 130
};

class Session {
public:
    // startUpProblem, asked once initialize has succeeded, names a reason not
    // to wait for a scanner at all (empty: none).
    Session(const Options& options, ZoCaptureBase* capture, std::function<std::string()> startUpProblem);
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
    void countTouch(const ToolEvent& event, bool allZero);
    void countFakeTurnedAway(const ToolEvent& event);
    // "; 2 touches turned away (1 too poor, 1 fake finger)", or nothing.
    std::string turnedAwaySummary() const;
    // The summary of a capture that ends before its touches are made.
    void sayStopped();
    void removeFiles(const std::vector<std::string>& names);
    // The page holds every thumbnail: while images keep coming it is written
    // again at most once a second, and whole when the session ends.
    // False when it could not be written: while images keep coming that
    // fails the capture, which would save images the page does not name.
    bool writeReport(bool sessionEnds);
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
    bool reportWritten_ = false;
    uint32_t reportTick_ = 0;
    uint32_t lastFakeTick_ = 0;
};

#endif
