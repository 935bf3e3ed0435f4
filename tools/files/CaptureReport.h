// index.html in a capture folder: one page a person can open in any browser,
// offline, to see what a capture session delivered. The thumbnails are
// inside the page, so it shows them whatever format the files were saved in.
#ifndef TOOLS_CAPTUREREPORT_H
#define TOOLS_CAPTUREREPORT_H

#include <string>
#include <utility>
#include <vector>

#include "imaging/GreyImage.h"

struct ReportSensor {
    std::string time;  // as the timeline prints it
    std::string sensorId, serialNumber, version;
};

struct ReportImage {
    unsigned number = 0;
    std::string time;       // as the timeline prints it
    std::string wallClock;  // "2026-12-25 03:14:15.926"
    std::string sensorId;
    std::string captureInfo;
    int quality = 0;
    std::string shortfall;  // what pulled the figure down
    std::string prompt;     // what the person should do differently, if anything
    std::vector<std::string> files;  // names inside the folder
    bool fakeFinger = false;
    bool poor = false;
};

// "[   1.234] rest" as "1.234 s" and "rest"; a line without a time keeps
// all of itself as the rest.
std::pair<std::string, std::string> splitTimelineLine(const std::string& line);

class CaptureReport {
public:
    // title names the session, e.g. the tool's version and the settings;
    // poorBelow is the figure under which a print is marked poor.
    CaptureReport(std::string directory, std::string title, int poorBelow);

    void addSensor(const ReportSensor& sensor);
    // One line of the timeline as printed: "[   1.234] Futr... event 11 ...".
    void addTimelineLine(const std::string& line);
    void addImage(const ReportImage& image, const GreyImage& pixels);

    // Writes <directory>/index.html afresh, replacing the last one whole;
    // false with the reason.
    bool write(std::string& error) const;

    static const char* fileName() { return "index.html"; }

private:
    struct Entry {
        ReportImage image;
        std::string thumbnail;  // data: URI of a PNG
        int thumbnailWidth, thumbnailHeight;
    };
    std::string page() const;

    std::string directory_, title_;
    int poorBelow_;
    std::vector<ReportSensor> sensors_;
    std::vector<std::string> timeline_;
    std::vector<Entry> images_;
};

#endif
