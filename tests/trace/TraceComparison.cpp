/*
 * Reduces each traced session to runs of identical passes and finds the first place where two
 * sessions part. passRuns writes every call as text, joins the calls into passes and folds equal
 * neighbours into one counted run. compareSessions walks both lists in step: the pass texts must
 * be equal, while the counts may differ a little.
 */
#include "TraceComparison.h"

#include <algorithm>

namespace {

bool startsPass(TracedEntry entry) {
    return entry == TracedEntry::ftrScanOpenDevice || entry == TracedEntry::ftrScanIsFingerPresent ||
           entry == TracedEntry::ftrScanGetFrame;
}

// Handles differ from run to run; whether one was given does not. The
// system error code answers only a failed call: after a success it is what
// the thread held before, which the system's own calls in between may change.
std::string callText(const TracedCall& call) {
    std::string result = call.entry == TracedEntry::ftrScanOpenDevice ? (call.failed() ? "0" : "handle")
                                                                      : std::to_string(call.result);
    std::string text = std::string(tracedEntryName(call.entry)) + "=" + result;
    if (call.failed() && call.entry != TracedEntry::ftrScanGetLastError) text += " error " + std::to_string(call.systemError);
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
        if (a[i].pass != b[i].pass) return "run " + std::to_string(i + 1) + ": traced " + describe(a[i]) + ", replayed " + describe(b[i]);
        // The counts are subtracted larger minus smaller because an unsigned result below zero
        // would wrap around.
        const size_t difference = a[i].count > b[i].count ? a[i].count - b[i].count : b[i].count - a[i].count;
        if (difference > allowedDifference(a[i].count, b[i].count))
            return "run " + std::to_string(i + 1) + " differs in length: traced " + describe(a[i]) + ", replayed " +
                   describe(b[i]);
    }
    return std::string();
}
