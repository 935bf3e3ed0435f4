// zocap trace-summary LOG: what a long log says, for a person to read.
#include "tools/trace/TraceSummaryCommand.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <utility>
#include <vector>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <iostream>
#include <map>
#include <set>
#include <tuple>

#include "info/SensorIdentity.h"
#include "text/Integer.h"
#include "tools/cli/JsonLines.h"
#include "tools/cli/ExitStatus.h"
#include "tools/trace/TraceLoading.h"

namespace {

// Frame reads further apart than this belong to different captures.
const int64_t kCaptureGapMs = 1000;

const char* systemErrorMeaning(uint32_t code) {
    switch (code) {
        case 0: return "no system error";
        case 1: return "invalid function";
        case 2: return "file not found: the scanner is gone";
        case 6: return "invalid handle: the scanner was closed or never opened";
        case 13: return "invalid data";
        case 21: return "device not ready: no finger on the scanner";
        case 22: return "bad command: the scanner is gone";
        case 31: return "device not functioning: the scanner is gone";
        case 87: return "invalid parameter";
        case 1167: return "device not connected: no scanner attached";
        default: return "a system error code the plug-in gives no meaning";
    }
}

std::string scannerErrorMeaning(uint32_t code) {
    if (code == kScanErrorFakeFinger) return "the library judged the finger fake";
    char text[48];
    std::snprintf(text, sizeof text, "scanner error 0x%08" PRIx32, code);
    return text;
}

struct FailureGroup {
    size_t count = 0;
    size_t firstLine = 0;
};

std::chrono::system_clock::time_point traceTime(int64_t timeMs) {
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(timeMs));
}

// A scanner the session opened, and when it was opened, gone and opened again.
struct ScannerSeen {
    std::string serial;         // empty: not read
    std::string compatibility;  // as logged; empty: not read
    int model = -1;             // the model code, when the compatibility code names one
    std::vector<std::pair<const char*, int64_t>> moments;

    std::string text() const {
        std::string line = "serial " + (serial.empty() ? std::string("?") : "\"" + serial + "\"") +
                           ", compatibility code " + (compatibility.empty() ? std::string("?") : compatibility);
        if (model >= 0) line += " (model " + std::string(modelCodeFor(static_cast<uint8_t>(model))) + ")";
        for (const auto& moment : moments)
            line += ", " + std::string(moment.first) + " at " + formatTraceTime(moment.second).substr(11);
        return line;
    }

    JsonObject json() const {
        JsonObject object;
        serial.empty() ? object.null("serial") : object.field("serial", serial);
        compatibility.empty() ? object.null("compatibility") : object.field("compatibility", compatibility);
        model >= 0 ? object.field("model", modelCodeFor(static_cast<uint8_t>(model))) : object.null("model");
        std::vector<std::string> opened, gone;
        for (const auto& moment : moments)
            (std::string(moment.first) == "gone" ? gone : opened).push_back(isoTime(traceTime(moment.second)));
        return object.field("opened", opened).field("gone", gone);
    }

    bool sameDevice(const ScannerSeen& other) const {
        return serial == other.serial && compatibility == other.compatibility;
    }
};

class SessionSummary {
public:
    explicit SessionSummary(const TraceSession& session) : session_(session) {}

    void read() {
        for (size_t i = 0; i < session_.calls.size(); ++i) take(i);
    }

    JsonObject json() const {
        JsonObject object("session", traceTime(session_.calls.empty() ? 0 : session_.calls.front().timeMs));
        object.field("process", session_.process)
            .field("number", session_.number)
            .field("firstLine", session_.firstLine)
            .field("lastLine", session_.lastLine)
            .field("calls", session_.calls.size());
        if (!session_.calls.empty()) object.field("end", isoTime(traceTime(session_.calls.back().timeMs)));
        std::string scanners = "[";
        for (const ScannerSeen& scanner : scanners_)
            scanners += (scanners.size() > 1 ? "," : "") + scanner.json().text();
        std::string failures = "[";
        for (const auto& group : failures_) {
            JsonObject failure;
            failure.field("entryPoint", std::get<0>(group.first))
                .field("systemError", std::get<1>(group.first))
                .field("meaning", systemErrorMeaning(std::get<1>(group.first)));
            const int64_t scanner = std::get<2>(group.first);
            scanner >= 0 ? failure.field("scannerError", scanner)
                               .field("scannerMeaning", scannerErrorMeaning(static_cast<uint32_t>(scanner)))
                         : failure.null("scannerError");
            failure.field("calls", group.second.count).field("firstLine", group.second.firstLine);
            failures += (failures.size() > 1 ? "," : "") + failure.text();
        }
        return object.field("captures", captures_)
            .field("frameReads", frameReads_)
            .field("touches", touches_)
            .field("fakeFingers", fakes_)
            .rawField("scanners", scanners + "]")
            .rawField("failures", failures + "]");
    }

    void print(std::ostream& out) const {
        out << "\n" << describeSession(session_) << "\n  scanners:\n";
        if (scanners_.empty()) out << "    none opened\n";
        for (const ScannerSeen& scanner : scanners_) out << "    " << scanner.text() << "\n";
        out << "  captures: " << captures_ << " (" << frameReads_ << " frame reads), touches: " << touches_
            << ", fake-finger verdicts: " << fakes_ << "\n  failed calls by entry point and error:\n";
        if (failures_.empty()) out << "    none\n";
        for (const auto& group : failures_) {
            const std::string& entry = std::get<0>(group.first);
            const uint32_t system = std::get<1>(group.first);
            const int64_t scanner = std::get<2>(group.first);
            out << "    " << entry << " system error " << system << " (" << systemErrorMeaning(system) << ")";
            if (scanner >= 0) out << ", " << scannerErrorMeaning(static_cast<uint32_t>(scanner));
            out << ": " << group.second.count << (group.second.count == 1 ? " call" : " calls") << ", first at line "
                << group.second.firstLine << "\n";
        }
        printHostEdge(out);
    }

private:
    // What the host did, when the plug-in logged it: each operation with its
    // answers, and the callbacks it was given.
    // The destructor answers no result code.
    static constexpr int64_t kNoAnswer = INT64_MIN;

    void printHostEdge(std::ostream& out) const {
        if (session_.host.empty()) {
            out << "  host edge: none in the log (the plug-in writes it with ZOCAP_TRACE_LOG set)\n";
            return;
        }
        std::map<std::string, std::map<int64_t, size_t>> calls;
        std::map<std::string, size_t> callbacks;
        std::set<uint64_t> hostThreads, callbackThreads;
        for (const HostEdgeLine& line : session_.host)
            if (line.callback) {
                int64_t event = 0;
                ++callbacks[line.operation + (line.number("event", event) ? " " + std::to_string(event) : "")];
                callbackThreads.insert(line.thread);
            }
        for (const HostEdgeLine& line : session_.host) {
            if (line.callback) continue;
            ++calls[line.operation][line.answered ? line.result : kNoAnswer];
            if (!callbackThreads.count(line.thread)) hostThreads.insert(line.thread);
        }
        out << "  host calls (" << hostThreads.size() << (hostThreads.size() == 1 ? " thread" : " threads")
            << " of the host's, and from callbacks):\n";
        for (const auto& operation : calls) {
            out << "    " << operation.first << ":";
            for (const auto& answer : operation.second)
                out << " " << answer.second
                    << (answer.first == kNoAnswer ? std::string(answer.second == 1 ? " call" : " calls")
                                                  : " answered " + std::to_string(answer.first))
                    << ";";
            out << "\n";
        }
        out << "  callbacks:";
        for (const auto& callback : callbacks) out << " " << callback.first << " x " << callback.second << ";";
        out << "\n";
    }

    void take(size_t i) {
        const TracedCall& call = session_.calls[i];
        if (!call.called) return;
        if (call.entry == TracedEntry::ftrScanGetFrame) frameRead(call);
        if (call.entry == TracedEntry::ftrScanOpenDevice && !call.failed()) opened(i);
        if (call.entry == TracedEntry::ftrScanGetLastError || !call.failed()) return;
        if (meansDeviceGone(call.systemError) && current_ >= 0 && !gone_) {
            scanners_[static_cast<size_t>(current_)].moments.emplace_back("gone", call.timeMs);
            gone_ = true;
        }
        const int64_t scanner = call.entry == TracedEntry::ftrScanGetFrame ? scannerErrorAfter(i) : -1;
        if (scanner == static_cast<int64_t>(kScanErrorFakeFinger) && !inFake_) ++fakes_;
        inFake_ = scanner == static_cast<int64_t>(kScanErrorFakeFinger);
        if (call.entry == TracedEntry::ftrScanGetFrame) fingerOn_ = false;
        FailureGroup& group =
            failures_[std::make_tuple(std::string(tracedEntryName(call.entry)), call.systemError, scanner)];
        if (group.count++ == 0) group.firstLine = call.line;
    }

    void frameRead(const TracedCall& call) {
        ++frameReads_;
        if (lastFrameMs_ < 0 || call.timeMs - lastFrameMs_ > kCaptureGapMs) ++captures_;
        lastFrameMs_ = call.timeMs;
        if (!call.failed() && !fingerOn_) ++touches_;
        if (!call.failed()) {
            fingerOn_ = true;
            inFake_ = false;
        }
    }

    // The identification calls that follow an opening, on the same thread.
    void opened(size_t i) {
        ScannerSeen seen;
        for (size_t j = i + 1; j < session_.calls.size(); ++j) {
            const TracedCall& next = session_.calls[j];
            if (next.thread != session_.calls[i].thread) continue;
            if (next.entry == TracedEntry::ftrScanOpenDevice || next.entry == TracedEntry::ftrScanCloseDevice) break;
            std::string bytes;
            if (next.serialNumber(bytes)) seen.serial = bytes;
            long long code = 0;
            if (next.entry == TracedEntry::ftrScanGetDeviceInfo && !next.failed()) {
                seen.compatibility = next.recordField("compatibility");
                seen.model = readInteger(seen.compatibility, 0, 255, code) && seen.compatibility.size() <= 3 &&
                                     std::isdigit(static_cast<unsigned char>(seen.compatibility[0]))
                                 ? static_cast<int>(code)
                                 : -1;
            }
            if (next.entry == TracedEntry::ftrScanIsFingerPresent || next.entry == TracedEntry::ftrScanGetFrame) break;
        }
        const int64_t when = session_.calls[i].timeMs;
        const bool wasGone = gone_;
        gone_ = false;
        for (size_t k = 0; k < scanners_.size(); ++k)
            if (scanners_[k].sameDevice(seen)) {
                // Opened again after a failed identification counts once.
                if (static_cast<int>(k) != current_ || wasGone) scanners_[k].moments.emplace_back("opened again", when);
                current_ = static_cast<int>(k);
                return;
            }
        seen.moments.emplace_back("opened", when);
        scanners_.push_back(seen);
        current_ = static_cast<int>(scanners_.size() - 1);
    }

    int64_t scannerErrorAfter(size_t i) const {
        for (size_t j = i + 1; j < session_.calls.size(); ++j)
            if (session_.calls[j].thread == session_.calls[i].thread)
                return session_.calls[j].entry == TracedEntry::ftrScanGetLastError
                           ? static_cast<int64_t>(static_cast<uint32_t>(session_.calls[j].result))
                           : -1;
        return -1;
    }

    const TraceSession& session_;
    std::vector<ScannerSeen> scanners_;
    std::map<std::tuple<std::string, uint32_t, int64_t>, FailureGroup> failures_;
    size_t captures_ = 0, frameReads_ = 0, touches_ = 0, fakes_ = 0;
    int64_t lastFrameMs_ = -1;
    bool fingerOn_ = false, inFake_ = false, gone_ = false;
    int current_ = -1;  // the scanner opened last
};

}  // namespace

int runTraceSummary(const Options& options) {
    LoadedTrace loaded;
    if (!loadTrace(options, loaded, std::cout, false)) {
        if (options.json)
            JsonLines(std::cout).write(
                JsonObject("error").field("message", "cannot read the trace log").field("path", options.logPath));
        return kExitError;
    }
    // "0 sessions" with success would read as a quiet log, not a wrong file.
    if (loaded.log.traceLines == 0) {
        std::cerr << "zocap: " << options.logPath << " holds no line of the tracing library (" << loaded.log.lines
                  << (loaded.log.lines == 1 ? " line" : " lines") << " read): not a trace log" << std::endl;
        if (options.json)
            JsonLines(std::cout).write(
                JsonObject("error").field("message", "not a trace log").field("path", options.logPath));
        return kExitError;
    }
    const JsonLines json(std::cout);
    if (options.json)
        json.write(JsonObject("log")
                       .field("path", options.logPath)
                       .field("lines", loaded.log.lines)
                       .field("unreadable", loaded.log.problems.size())
                       .field("sessions", loaded.log.sessions.size()));
    else
        std::cout << loaded.log.lines << " lines, " << loaded.log.problems.size() << " not readable, "
                  << loaded.log.sessions.size() << (loaded.log.sessions.size() == 1 ? " session" : " sessions") << "\n";
    for (const TraceSession& session : loaded.log.sessions) {
        SessionSummary summary(session);
        summary.read();
        if (options.json) json.write(summary.json());
        else summary.print(std::cout);
    }
    std::cout << std::flush;
    return kExitDone;
}
