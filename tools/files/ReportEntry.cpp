#include "tools/files/ReportEntry.h"

#include <cstdio>

#include "tools/capture/EventPrinter.h"
#include "tools/files/LocalTime.h"

namespace {

std::string wallClock(std::chrono::system_clock::time_point when) {
    char text[48];
    std::snprintf(text, sizeof text, "%s.%03ld", localTimeText(when, "%Y-%m-%d %H:%M:%S", "").c_str(),
                  millisecondsOf(when));
    return text;
}

}  // namespace

std::string reportTime(uint32_t tick) { return splitTimelineLine(timestamp(tick) + " ").first; }

ReportImage reportEntry(const ToolEvent& event, unsigned number, bool fakeFinger, const ImageQuality& quality,
                        const std::vector<std::string>& fileNames) {
    ReportImage entry;
    entry.number = number;
    entry.time = reportTime(event.tick);
    entry.wallClock = wallClock(event.wallTime);
    entry.sensorId = printable(event.sensorId);
    entry.captureInfo = captureInfoText(event.image);
    entry.quality = quality.assessment.score;
    entry.shortfall = fakeFinger     ? std::string()
                      : quality.poor ? qualityShortfall(quality.assessment)
                                     : weakQualityFeatures(quality.assessment);
    entry.prompt = quality.prompt.text;
    entry.files = fileNames;
    entry.fakeFinger = fakeFinger;
    entry.poor = quality.poor;
    entry.turnedAway = quality.tooPoor;
    return entry;
}
