// index.html in a capture folder: one page a person can open in any browser,
// offline, to see what a capture session delivered. The thumbnails are
// inside the page, so it shows them whatever format the files were saved in.
//
// The page is written as the session goes: its head when the session starts,
// then each sensor, print and timeline line appended as it comes (the page
// puts each into its section), and the outcome when the session ends. A page
// cut short by a crash still opens and shows everything up to then.
#ifndef TOOLS_CAPTUREREPORT_H
#define TOOLS_CAPTUREREPORT_H

#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "imaging/GreyImage.h"
#include "platform/diagnostics.h"

struct ReportSensor {
    std::string time;  // as the timeline prints it
    std::string sensorId, serialNumber, version;
};

struct ReportImage {
    unsigned number = 0;
    // Images of one touch share it: a fake finger's image comes at every
    // pass while it lies on the glass.
    unsigned touch = 0;
    std::string time;       // as the timeline prints it
    std::string wallClock;  // "2026-12-25 03:14:15.926"
    std::string sensorId;
    std::string captureInfo;
    int quality = 0;
    std::string shortfall;           // what pulled the figure down
    std::string prompt;              // what the person should do differently, if anything
    std::vector<std::string> files;  // names inside the folder
    bool fakeFinger = false;
    bool poor = false;
    // Too poor to keep: the person was asked to touch again.
    bool turnedAway = false;
};

// A setting of the session as the page lists it: "Touches", "3".
using ReportSetting = std::pair<std::string, std::string>;

// "[   1.234] rest" as "1.234 s" and "rest"; a line without a time keeps
// all of itself as the rest.
std::pair<std::string, std::string> splitTimelineLine(const std::string& line);

class CaptureReport {
public:
    // title names the session, e.g. the tool's version and the folder;
    // poorBelow is the figure under which a print is marked poor.
    CaptureReport(std::string directory, std::string title, int poorBelow);
    CaptureReport(const CaptureReport&) = delete;
    CaptureReport& operator=(const CaptureReport&) = delete;
    ~CaptureReport();

    // Writes the page's head afresh, replacing an earlier session's page,
    // with the date and the settings; false with the reason.
    bool start(std::chrono::system_clock::time_point when, const std::vector<ReportSetting>& settings,
               std::string& error);

    void addSensor(const ReportSensor& sensor);
    // One line of the timeline as printed: "[   1.234] Futr... event 11 ...".
    void addTimelineLine(const std::string& line);
    void addImage(const ReportImage& image, const GreyImage& pixels);

    // Appends the outcome and how the session ended ("interrupted"), and
    // closes the page; false with the reason when any part of the page
    // could not be written.
    bool finish(std::chrono::system_clock::time_point when, const std::string& ended, std::string& error);

    // "6 prints of 2 scanners, 1 fake finger turned away"; for a session
    // without prints, a sentence that says why: "No prints: no scanner was
    // plugged in."
    std::string outcome() const;

    // The first failure to append to the page, empty while there is none.
    const std::string& appendError() const { return appendError_; }

    static const char* fileName() { return "index.html"; }

private:
    void append(const std::string& html, bool afterFailure = false);
    void printsHeader();
    void appendImageRow(const ReportImage& image, const GreyImage& pixels);

    std::string directory_, title_;
    int poorBelow_;
    PlatformFile file_ = kPlatformNoFile;
    std::string appendError_;
    std::uintmax_t size_ = 0;
    bool sensorsShown_ = false, printsShown_ = false, timelineShown_ = false;
    unsigned lastTouch_ = 0;
    std::string lastTouchSensor_;
    // What the outcome counts.
    unsigned sensors_ = 0, images_ = 0, prints_ = 0, poorKept_ = 0, turnedAway_ = 0;
    std::set<std::string> printScanners_;
    std::set<unsigned> fakeTouches_;
};

#endif
