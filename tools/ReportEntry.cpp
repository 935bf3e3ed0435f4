#include "ReportEntry.h"

#include <cstdio>
#include <ctime>

#include "EventPrinter.h"
#include "ResultNames.h"
#include "ZoCapture.h"

namespace {

std::string wallClock(std::chrono::system_clock::time_point when) {
    std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    long milliseconds = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count() % 1000);
    char stamp[32] = "";
    // Only the main thread writes the report, so localtime's shared buffer is safe.
    if (const std::tm* local = std::localtime(&seconds)) std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", local);
    char text[48];
    std::snprintf(text, sizeof text, "%s.%03ld", stamp, milliseconds);
    return text;
}

std::string captureInfoOf(const ImageDetails& image) {
    if (image.captureInfoResult != CAP_OK) return std::string("unavailable: ") + resultName(image.captureInfoResult);
    return image.captureInfo.empty() ? std::string("(empty)") : printable(image.captureInfo);
}

}  // namespace

std::string reportTime(uint32_t tick) {
    std::string time = timestamp(tick);
    size_t first = time.find_first_not_of("[ ");
    return time.substr(first, time.find(']') - first) + " s";
}

ReportImage reportEntry(const ToolEvent& event, unsigned number, bool fakeFinger, const ImageQuality& quality,
                        const std::vector<std::string>& fileNames) {
    ReportImage entry;
    entry.number = number;
    entry.time = reportTime(event.tick);
    entry.wallClock = wallClock(event.wallTime);
    entry.sensorId = printable(event.sensorId);
    entry.captureInfo = captureInfoOf(event.image);
    entry.quality = quality.assessment.score;
    entry.shortfall = fakeFinger      ? std::string()
                      : quality.poor ? qualityShortfall(quality.assessment)
                                     : imaging::weakQualityFeatures(quality.assessment);
    entry.files = fileNames;
    entry.fakeFinger = fakeFinger;
    entry.poor = quality.poor;
    return entry;
}
