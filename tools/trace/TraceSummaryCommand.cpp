// zocap trace-summary LOG: what a long log says, for a person to read.
#include "tools/trace/TraceSummaryCommand.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <iostream>
#include <map>
#include <set>
#include <tuple>

#include "info/SensorIdentity.h"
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

class SessionSummary {
public:
    explicit SessionSummary(const TraceSession& session) : session_(session) {}

    void print(std::ostream& out) {
        for (size_t i = 0; i < session_.calls.size(); ++i) take(i);
        out << "\n" << describeSession(session_) << "\n  scanners:\n";
        if (scanners_.empty()) out << "    none opened\n";
        for (const std::string& scanner : scanners_) out << "    " << scanner << "\n";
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
                                                  : " answered " + std::to_string(answer.first)) << ";";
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
            scanners_[static_cast<size_t>(current_)] += ", gone at " + formatTraceTime(call.timeMs).substr(11);
            gone_ = true;
        }
        const int64_t scanner = call.entry == TracedEntry::ftrScanGetFrame ? scannerErrorAfter(i) : -1;
        if (scanner == static_cast<int64_t>(kScanErrorFakeFinger) && !inFake_) ++fakes_;
        inFake_ = scanner == static_cast<int64_t>(kScanErrorFakeFinger);
        if (call.entry == TracedEntry::ftrScanGetFrame) fingerOn_ = false;
        FailureGroup& group = failures_[std::make_tuple(std::string(tracedEntryName(call.entry)), call.systemError, scanner)];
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
        std::string serial = "?", compatibility = "?";
        for (size_t j = i + 1; j < session_.calls.size(); ++j) {
            const TracedCall& next = session_.calls[j];
            if (next.thread != session_.calls[i].thread) continue;
            if (next.entry == TracedEntry::ftrScanOpenDevice || next.entry == TracedEntry::ftrScanCloseDevice) break;
            std::string bytes;
            if (next.serialNumber(bytes))
                serial = "\"" + bytes + "\"";
            uint64_t code = 0;
            if (next.entry == TracedEntry::ftrScanGetDeviceInfo && !next.failed()) {
                compatibility = next.recordField("compatibility");
                if (!compatibility.empty() && std::all_of(compatibility.begin(), compatibility.end(), ::isdigit) &&
                    compatibility.size() <= 3 && (code = std::stoull(compatibility)) <= 255)
                    compatibility += " (model " + std::string(modelCodeFor(static_cast<uint8_t>(code))) + ")";
            }
            if (next.entry == TracedEntry::ftrScanIsFingerPresent || next.entry == TracedEntry::ftrScanGetFrame) break;
        }
        const std::string text = "serial " + serial + ", compatibility code " + compatibility;
        const std::string when = formatTraceTime(session_.calls[i].timeMs).substr(11);
        const bool wasGone = gone_;
        gone_ = false;
        for (size_t k = 0; k < scanners_.size(); ++k)
            if (scanners_[k].compare(0, text.size(), text) == 0) {
                // Opened again after a failed identification counts once.
                if (static_cast<int>(k) != current_ || wasGone) scanners_[k] += ", opened again at " + when;
                current_ = static_cast<int>(k);
                return;
            }
        scanners_.push_back(text + ", opened at " + when);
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
    std::vector<std::string> scanners_;
    std::map<std::tuple<std::string, uint32_t, int64_t>, FailureGroup> failures_;
    size_t captures_ = 0, frameReads_ = 0, touches_ = 0, fakes_ = 0;
    int64_t lastFrameMs_ = -1;
    bool fingerOn_ = false, inFake_ = false, gone_ = false;
    int current_ = -1;  // the scanner opened last
};

}  // namespace

int runTraceSummary(const Options& options) {
    LoadedTrace loaded;
    if (!loadTrace(options, loaded, std::cout, false)) return kExitError;
    std::cout << loaded.log.lines << " lines, " << loaded.log.problems.size() << " not readable, "
              << loaded.log.sessions.size() << (loaded.log.sessions.size() == 1 ? " session" : " sessions") << "\n";
    for (const TraceSession& session : loaded.log.sessions) SessionSummary(session).print(std::cout);
    std::cout << std::flush;
    return kExitDone;
}
