#include "TraceComparison.h"

#include <algorithm>
#include <map>

#include "tools/trace/HostSteps.h"

namespace {

bool startsPass(TracedEntry entry) {
    return entry == TracedEntry::ftrScanOpenDevice || entry == TracedEntry::ftrScanIsFingerPresent ||
           entry == TracedEntry::ftrScanGetFrame;
}

// Handles differ from run to run; whether one was given does not. The
// system error code answers only a failed call: after a success it is what
// the thread held before, which the system's own calls in between may change.
std::string callText(const TracedCall& call) {
    std::string result =
        call.entry == TracedEntry::ftrScanOpenDevice ? (call.failed() ? "0" : "handle") : std::to_string(call.result);
    std::string text = std::string(tracedEntryName(call.entry)) + "=" + result;
    if (call.failed() && call.entry != TracedEntry::ftrScanGetLastError)
        text += " error " + std::to_string(call.systemError);
    return text + (call.called ? "" : " not called");
}

// A tenth of the longer run, but at least 1: runs of 45 and 50 passes agree, runs of 3 and 5 do
// not.
size_t allowedDifference(size_t a, size_t b) { return std::max<size_t>(1, std::max(a, b) / 10); }

std::string describe(const PassRun& run) {
    return std::to_string(run.count) + " x [" + run.pass + "] from line " + std::to_string(run.firstLine);
}

}  // namespace

std::vector<PassRun> passRuns(const TraceSession& session) {
    std::vector<std::pair<std::string, size_t>> passes;
    for (const TracedCall& call : session.calls) {
        // The empty check gives calls ahead of the first opening entry a pass too, so back() is
        // valid.
        if (passes.empty() || startsPass(call.entry)) passes.emplace_back(std::string(), call.line);
        passes.back().first += (passes.back().first.empty() ? "" : "; ") + callText(call);
    }
    std::vector<PassRun> runs;
    for (const auto& pass : passes) {
        if (!runs.empty() && runs.back().pass == pass.first) ++runs.back().count;
        else runs.push_back(PassRun{pass.first, 1, pass.second});
    }
    return runs;
}

std::string compareSessions(const TraceSession& original, const TraceSession& replayed) {
    const std::vector<PassRun> a = passRuns(original), b = passRuns(replayed);
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        if (i >= a.size()) return "the replay goes on with " + describe(b[i]);
        if (i >= b.size()) return "the replay stops before " + describe(a[i]);
        if (a[i].pass != b[i].pass)
            return "run " + std::to_string(i + 1) + ": traced " + describe(a[i]) + ", replayed " + describe(b[i]);
        const size_t difference = a[i].count > b[i].count ? a[i].count - b[i].count : b[i].count - a[i].count;
        if (difference > allowedDifference(a[i].count, b[i].count))
            return "run " + std::to_string(i + 1) + " differs in length: traced " + describe(a[i]) + ", replayed " +
                   describe(b[i]);
    }
    return std::string();
}

namespace {

std::vector<PassRun> runsOf(const std::vector<std::pair<std::string, size_t>>& items) {
    std::vector<PassRun> runs;
    for (const auto& item : items) {
        if (!runs.empty() && runs.back().pass == item.first) ++runs.back().count;
        else runs.push_back(PassRun{item.first, 1, item.second});
    }
    return runs;
}

std::string compareRuns(const std::string& what, const std::vector<PassRun>& a, const std::vector<PassRun>& b) {
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        if (i >= a.size()) return what + ": the replay goes on with " + describe(b[i]);
        if (i >= b.size()) return what + ": the replay stops before " + describe(a[i]);
        const size_t difference = a[i].count > b[i].count ? a[i].count - b[i].count : b[i].count - a[i].count;
        if (a[i].pass != b[i].pass || difference > allowedDifference(a[i].count, b[i].count))
            return what + ", run " + std::to_string(i + 1) + ": traced " + describe(a[i]) + ", replayed " +
                   describe(b[i]);
    }
    return std::string();
}

// Per thread name, what it did; a call in a callback goes with that
// callback's kind, its count of that kind left out.
std::map<std::string, std::vector<std::pair<std::string, size_t>>> hostItems(const TraceSession& session) {
    std::map<std::string, std::vector<std::pair<std::string, size_t>>> items;
    std::vector<size_t> leftOut;
    for (const HostStep& step : hostStepsFromSession(session, 0, leftOut)) {
        // Where a call was placed is the replay's business; what it was and
        // answered is compared.
        std::string arguments;
        for (size_t at = 0; at < step.arguments.size();) {
            const size_t end = std::min(step.arguments.find(' ', at + 1), step.arguments.size());
            const std::string word = step.arguments.substr(at, end - at);
            if (word.compare(0, 7, " after=") != 0 && word.compare(0, 6, " then=") != 0) arguments += word;
            at = end;
        }
        const size_t count = arguments.find('#');
        if (step.thread == "callback" && count != std::string::npos)
            arguments.erase(count, arguments.find(' ', count) - count);
        items[step.thread].emplace_back(step.operation + arguments + " " + step.note, step.line);
    }
    for (const HostEdgeLine& line : session.host) {
        int64_t event = 0;
        if (line.callback)
            items["callbacks"].emplace_back(line.operation +
                                                (line.number("event", event) ? " " + std::to_string(event) : ""),
                                            line.line);
    }
    return items;
}

}  // namespace

std::string compareHostEdges(const TraceSession& original, const TraceSession& replayed) {
    const auto a = hostItems(original), b = hostItems(replayed);
    if (a.empty()) return "the traced session has no host edge";
    for (const auto& each : a) {
        auto other = b.find(each.first);
        const std::vector<PassRun> none;
        const std::string difference =
            compareRuns(each.first, runsOf(each.second), other == b.end() ? none : runsOf(other->second));
        if (!difference.empty()) return difference;
    }
    for (const auto& each : b)
        if (!a.count(each.first)) return each.first + ": the replay has a thread the traced host did not have";
    return std::string();
}
