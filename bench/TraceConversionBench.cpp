// A day of capture passes as a tracing library logs them, one million lines,
// read and converted to a scenario: the figure is the time and the lines per
// second, and the steps written.
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <sstream>
#include <string>

#include "tools/trace/SessionConverter.h"
#include "tools/trace/TraceLogReader.h"

namespace {

// The log ends at exactly this count: four opening lines and three for each pass, so 333,332
// passes give 4 + 999,996 lines. At 252 ms a pass that is about 23 h 20 min of log time, which
// keeps the whole log on one date.
const size_t kLines = 1000000;

// Collects the log in memory, so that no disk access enters the figures, and counts lines as it
// goes so that the pass loop can tell when to stop.
class LogWriter {
public:
    // The clock moves before the line is stamped, so advanceMs is the time since the previous
    // call. A clock at 90,061,001 ms, for example, is 3,661,001 ms into the second day and is
    // stamped 02T01:01:01.001Z.
    void call(const char* text, int64_t advanceMs) {
        timeMs_ += advanceMs;
        const int64_t ofDay = timeMs_ % 86400000;
        const int day = static_cast<int>(timeMs_ / 86400000) + 1;
        // The text has to fit beside a 46-character prefix: snprintf would cut a longer line and
        // lose its newline, and the next call would run on in the same line.
        char line[256];
        std::snprintf(line, sizeof line, "2026-12-%02dT%02d:%02d:%02d.%03dZ pid 4242 thread 4243 %s\n", day,
                      static_cast<int>(ofDay / 3600000), static_cast<int>(ofDay / 60000 % 60),
                      static_cast<int>(ofDay / 1000 % 60), static_cast<int>(ofDay % 1000), text);
        out_ += line;
        ++lines_;
    }
    size_t lines() const { return lines_; }
    const std::string& text() const { return out_; }

private:
    std::string out_;
    size_t lines_ = 0;
    int64_t timeMs_ = 0;
};

// Open, identify, then capture passes: a touch every 40 passes, a fake
// finger every 400, a failing frame read every 1000.
std::string dayOfCapture() {
    LogWriter log;
    log.call("ftrScanOpenDevice() = 0x10000010 error 0", 0);
    log.call("ftrScanGetImageSize(device=0x10000010, size=0x7ff0 {width=320 height=480 imageSize=153600}) = 1 error 0",
             1);
    log.call("ftrScanGetSerialNumber(device=0x10000010, buffer50=0x7ff0 \"BENCH0001\") = 1 error 0", 1);
    log.call("ftrScanGetDeviceInfo(device=0x10000010, info=0x7ff0 {structSize=9 compatibility=5}) = 1 error 0", 1);
    const char* noFinger = "ftrScanGetFrame(device=0x10000010, buffer=0x5000, reserved=0x0) = 0 error 21";
    for (size_t pass = 0; log.lines() < kLines; ++pass) {
        if (pass % 40 == 20) {
            log.call("ftrScanGetFrame(device=0x10000010, buffer=0x5000, reserved=0x0) = 1 error 0", 250);
            log.call("ftrScanGetProperty(device=0x10000010, property=0x3, value=0x7ff0 {42}) = 1 error 0", 1);
        } else if (pass % 400 == 100) {
            log.call("ftrScanGetFrame(device=0x10000010, buffer=0x5000, reserved=0x0) = 0 error 13", 250);
            log.call("ftrScanGetLastError() = 0x20000002 error 13", 1);
        } else if (pass % 1000 == 500) {
            log.call("ftrScanGetFrame(device=0x10000010, buffer=0x5000, reserved=0x0) = 0 error 1", 250);
            log.call("ftrScanGetLastError() = 0x1 error 1", 1);
        } else {
            log.call(noFinger, 250);
            log.call("ftrScanGetLastError() = 0x15 error 21", 1);
        }
        log.call("ftrScanSetDiodesStatus(device=0x10000010, green=0, red=255) = 1 error 21", 1);
    }
    return log.text();
}

}  // namespace

int main() {
    const std::string text = dayOfCapture();
    const auto start = std::chrono::steady_clock::now();
    std::istringstream in(text);
    const TraceLog log = readTraceLog(in);
    const auto read = std::chrono::steady_clock::now();
    const ConvertedScenario converted = scenarioFromSession(log.sessions.at(0), ScenarioOrigin{"bench.log", ""});
    const auto done = std::chrono::steady_clock::now();
    size_t steps = 0;
    for (char c : converted.text) steps += c == '\n' ? 1 : 0;
    const double readSeconds = std::chrono::duration<double>(read - start).count();
    const double totalSeconds = std::chrono::duration<double>(done - start).count();
    std::printf(
        "trace conversion: %zu lines (%.1f MB), read in %.2f s, converted in %.2f s, %.2f s in all "
        "(%.0f lines/s); %zu scenario lines, %zu unreadable\n",
        log.lines, static_cast<double>(text.size()) / 1e6, readSeconds, totalSeconds - readSeconds, totalSeconds,
        static_cast<double>(log.lines) / totalSeconds, steps, log.problems.size());
    return log.problems.empty() ? 0 : 1;
}
