// The session is read as the emulator's state changing between calls: a
// scanner attached or gone, a finger on, off or fake, records that change,
// entry points the library lacks, and failures. A state change is placed
// halfway between the last call that saw the old state and the first that
// saw the new, after the host calls logged before the first and before those
// logged between the two, which may have come after it (a replay holds a
// change back until the host calls written before it); a failure is placed with the state change before it and
// counted in calls of its entry point ("skip="), so that it strikes the same
// call whatever the replay's pace.
#include "tools/trace/SessionConverter.h"

#include "tools/trace/HostSteps.h"
#include "emulator/scenario/ScenarioAnswers.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <map>
#include <system_error>
#include <utility>
#include <vector>

#include "emulator/scenario/ScenarioGrammar.h"

namespace {

// The log names its frames; only a regular file that is in the frames
// folder itself, and no larger than the emulator reads, stands in for one:
// a link out of the folder, a device or a huge file is passed over.
bool isFrameInFolder(const std::string& folder, const std::string& path) {
    std::error_code error;
    const std::filesystem::path file = std::filesystem::canonical(std::filesystem::u8path(path), error);
    if (error) return false;
    const std::filesystem::path home = std::filesystem::canonical(std::filesystem::u8path(folder), error);
    if (error || file.parent_path() != home) return false;
    if (!std::filesystem::is_regular_file(file, error)) return false;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    return !error && size <= emu::kLargestRecordedFrameFile;
}

const int kEntries = static_cast<int>(TracedEntry::Count);
// The emulator's own answers, which need no errors step.
const int32_t kDefaultNoDevice = 1167, kDefaultNoFinger = 21;

struct Step {
    Step(int64_t when, std::string action, size_t logLine) : at(when), text(std::move(action)), line(logLine) {}
    int64_t at;
    std::string text;  // the action, but for a failure
    size_t line;       // of the log line that showed it
    std::string note;  // said after the line number
    // Among steps of one time, the log line it comes after: a host call's
    // own; for a change, the last scanner call that saw the state before it.
    size_t order = 0;
    bool host = false;
    // A failure, whose count grows while the same failure repeats.
    std::string failEntry, failCodes, failSkip;
    int count = 0;

    std::string action() const {
        if (failEntry.empty()) return text;
        return "fail " + failEntry + " " + std::to_string(count) + failCodes + failSkip;
    }
};

// Scanner error codes read best in hexadecimal, small system codes in decimal.
std::string codeText(uint32_t code) {
    if (code < 0x10000) return std::to_string(code);
    char text[16];
    std::snprintf(text, sizeof text, "0x%08" PRIx32, code);
    return text;
}

std::string failCodes(uint32_t system, uint32_t scanner) {
    return " system=" + codeText(system) + " scanner=" + codeText(scanner);
}

enum class Finger { None, Present, Real };

template <typename Key>
Key mostCommon(const std::map<Key, int>& counts, Key fallback) {
    int best = 0;
    for (const auto& entry : counts)
        if (entry.second > best) {
            best = entry.second;
            fallback = entry.first;
        }
    return fallback;
}

std::string hexBytes(const std::string& bytes) {
    std::string out;
    char two[3];
    for (unsigned char c : bytes) {
        std::snprintf(two, sizeof two, "%02x", c);
        out += two;
    }
    return out;
}

bool plainWord(const std::string& text) {
    for (unsigned char c : text)
        if (c <= 0x20 || c >= 0x7f || c == '#' || c == '%') return false;
    return !text.empty();
}

class Converter {
public:
    Converter(const TraceSession& session, const ScenarioOrigin& origin) : session_(session), origin_(origin) {
        // The emulator's clock starts at its first use, the session's first
        // scanner call; host steps before it come at 0.
        start_ = session.calls.empty() ? sessionStart(session) : session.calls.front().timeMs;
        std::fill(std::begin(openFailure_), std::end(openFailure_), -1);
        std::fill(std::begin(lastCallAt_), std::end(lastCallAt_), -1);
        learnOrdinaryCodes();
    }

    ConvertedScenario run() {
        for (size_t i = 0; i < session_.calls.size(); ++i) take(i);
        ConvertedScenario out;
        out.durationMs = session_.calls.empty() ? 0 : session_.calls.back().timeMs - start_;
        out.hostSteps = hostStepsFromSession(session_, start_, hostLeftOut_);
        for (const HostStep& host : out.hostSteps) {
            steps_.emplace_back(host.at, "host " + host.text(), host.line);
            steps_.back().note = host.note;
            steps_.back().order = host.line;
            steps_.back().host = true;
        }
        placeChangesBeforeConcurrentHostCalls();
        for (const HostEdgeLine& line : session_.host) out.durationMs = std::max(out.durationMs, line.timeMs - start_);
        out.captured = captured_;
        out.parameters = hostParameters();
        out.framesUsed = framesUsed_;
        out.hostEdge = !session_.host.empty();
        out.framesMissing = framesMissing_;
        out.text = write(out);
        return out;
    }

private:
    // The answers that are not failures: no scanner, no finger, a fake one.
    // Only codes the log shows are taken; the others stay the emulator's.
    void learnOrdinaryCodes() {
        std::map<uint32_t, int> noDevice, presence;
        std::map<std::pair<uint32_t, uint32_t>, int> noFinger;
        for (size_t i = 0; i < session_.calls.size(); ++i) {
            const TracedCall& call = session_.calls[i];
            if (!call.called || !call.failed() || meansDeviceGone(call.systemError)) continue;
            if (call.entry == TracedEntry::ftrScanOpenDevice) ++noDevice[call.systemError];
            if (call.entry == TracedEntry::ftrScanIsFingerPresent) ++presence[call.systemError];
            if (call.entry != TracedEntry::ftrScanGetFrame) continue;
            const uint32_t scanner = scannerErrorAfter(i);
            if (scanner != kScanErrorFakeFinger) ++noFinger[std::make_pair(call.systemError, scanner)];
        }
        noDeviceShown_ = !noDevice.empty();
        noDevice_ = mostCommon<uint32_t>(noDevice, kDefaultNoDevice);
        const uint32_t presenceCode = mostCommon<uint32_t>(presence, kDefaultNoFinger);
        noFingerShown_ = !noFinger.empty() || !presence.empty();
        noFingerScannerShown_ = !noFinger.empty();
        noFinger_ = mostCommon(noFinger, std::make_pair(presenceCode, static_cast<uint32_t>(kDefaultNoFinger)));
    }

    // The library's last error as the same thread read it right after call i.
    uint32_t scannerErrorAfter(size_t i) const {
        for (size_t j = i + 1; j < session_.calls.size(); ++j) {
            const TracedCall& next = session_.calls[j];
            if (next.thread != session_.calls[i].thread) continue;
            if (next.entry == TracedEntry::ftrScanGetLastError && next.called)
                return static_cast<uint32_t>(next.result);
            return 0;
        }
        return 0;
    }

    // A host call logged between the last scanner call that saw the old
    // state and the one that saw the change may have come before or after
    // the change: it is written after it, so that a replay does not hold the
    // change back for it. No scanner call lies in between, so no failure
    // counts its calls otherwise.
    void placeChangesBeforeConcurrentHostCalls() {
        std::vector<std::pair<size_t, int64_t>> earliestFrom;  // log line, the earliest time of a host call from it on
        for (const Step& step : steps_)
            if (step.host) earliestFrom.emplace_back(step.line, step.at);
        std::sort(earliestFrom.begin(), earliestFrom.end());
        for (size_t i = earliestFrom.size(); i-- > 1;)
            earliestFrom[i - 1].second = std::min(earliestFrom[i - 1].second, earliestFrom[i].second);
        for (Step& change : steps_) {
            if (change.host) continue;
            auto after = std::upper_bound(earliestFrom.begin(), earliestFrom.end(),
                                          std::make_pair(change.order, std::numeric_limits<int64_t>::max()));
            if (after != earliestFrom.end()) change.at = std::min(change.at, after->second);
        }
    }

    int64_t relative(const TracedCall& call) const { return std::max<int64_t>(0, call.timeMs - start_); }

    // Halfway between the call before and this one, never before a step.
    int64_t between(size_t i) const {
        const int64_t now = relative(session_.calls[i]);
        const int64_t before = i == 0 ? 0 : relative(session_.calls[i - 1]);
        int64_t at = before + std::max<int64_t>(1, (now - before) / 2);
        at = std::min(at, now);
        return std::max(at, lastStateAt_);
    }

    void stateStep(size_t i, const std::string& text) { stateStepAt(i, between(i), text); }

    void stateStepAt(size_t i, int64_t at, const std::string& text) {
        steps_.emplace_back(at, text, session_.calls[i].line);
        steps_.back().order = lastStateOrder_ = i == 0 ? 0 : session_.calls[i - 1].line;
        lastStateAt_ = at;
        for (int& count : callsSinceState_) count = 0;
        ++callsSinceState_[static_cast<int>(session_.calls[i].entry)];
    }

    void take(size_t i) {
        takeCall(i);
        lastCallAt_[static_cast<int>(session_.calls[i].entry)] = relative(session_.calls[i]);
    }

    void takeCall(size_t i) {
        const TracedCall& call = session_.calls[i];
        const int entry = static_cast<int>(call.entry);
        ++callsSinceState_[entry];
        if (call.lacked) lacking_.emplace(tracedEntryName(call.entry), call.line);
        if (!call.called) return;
        if (!call.failed()) openFailure_[entry] = -1;
        switch (call.entry) {
            case TracedEntry::ftrScanOpenDevice: return opened(i);
            case TracedEntry::ftrScanCloseDevice:
                lost_ = false;
                if (call.failed()) failure(i, call.systemError, 0);
                return;
            case TracedEntry::ftrScanIsFingerPresent: return fingerChecked(i);
            case TracedEntry::ftrScanGetFrame: return frameRead(i);
            case TracedEntry::ftrScanGetLastError: return;
            default: break;
        }
        // Only a finger check or frame read tells the plug-in that the
        // scanner is gone; any other call may fail with a loss code too.
        if (call.failed()) {
            if (!lost_) failure(i, call.systemError, 0);
            return;
        }
        recordAnswer(i);
    }

    void opened(size_t i) {
        const TracedCall& call = session_.calls[i];
        monitorKnown_ = true;
        monitorThread_ = call.thread;
        if (call.failed()) {
            if (attached_ && !lost_) failure(i, call.systemError, 0);
            else if (call.systemError != noDevice_) failure(i, call.systemError, 0);
            return;
        }
        lost_ = false;
        if (attached_) return;
        attached_ = true;
        attachStep_ = steps_.size();
        attachKeys_.assign(1, std::make_pair(std::string("loss"), std::string("31")));
        currentValues_.clear();
        stateStep(i, "attach");
    }

    void fingerChecked(size_t i) {
        const TracedCall& call = session_.calls[i];
        if (!call.failed()) return fingerSeen(i, Finger::Present);
        if (meansDeviceGone(call.systemError)) return lossSeen(i);
        if (lost_) return;
        if (call.systemError != noFinger_.first) failure(i, call.systemError, 0);
        else fingerSeen(i, Finger::None);
    }

    void frameRead(size_t i) {
        const TracedCall& call = session_.calls[i];
        captured_ = true;
        if (!call.failed()) {
            fingerSeen(i, Finger::Real);
            if (!call.frame.empty() && fingerOnStep_ >= 0 && !origin_.framesFolder.empty() && !frameGiven_)
                useFrame(call.frame);
            return;
        }
        if (meansDeviceGone(call.systemError)) return lossSeen(i);
        if (lost_) return;
        const uint32_t scanner = scannerErrorAfter(i);
        if (scanner == kScanErrorFakeFinger) return fakeSeen(i, call.systemError);
        if (call.systemError == noFinger_.first && scanner == noFinger_.second) return fingerSeen(i, Finger::None);
        failure(i, call.systemError, scanner);
    }

    // The touch's first frame is the one the host was given.
    // The scenario reads image= beside itself: a folder given relative to
    // the current one is made absolute.
    void useFrame(const std::string& name) {
        frameGiven_ = true;
        std::error_code error;
        const std::filesystem::path file =
            std::filesystem::u8path(origin_.framesFolder) / std::filesystem::u8path(name);
        const std::filesystem::path absolute = std::filesystem::absolute(file, error);
        const std::string path = (error ? file : absolute).u8string();
        if (!isFrameInFolder(origin_.framesFolder, path)) {
            ++framesMissing_;
            return;
        }
        steps_[static_cast<size_t>(fingerOnStep_)].text += " image=" + emu::percentEncoded(path);
        ++framesUsed_;
    }

    void fingerSeen(size_t i, Finger seen) {
        if (lost_) return;
        openFailure_[static_cast<int>(TracedEntry::ftrScanGetFrame)] = -1;
        if (seen == Finger::Present && finger_ != Finger::None) return;
        if (seen == finger_) return;
        if (seen == Finger::Real && finger_ == Finger::Present) {
            finger_ = Finger::Real;
            return;
        }
        const bool on = seen == Finger::Present || seen == Finger::Real;
        stateStep(i, on ? "finger on" : "finger off");
        if (on) {
            fingerOnStep_ = static_cast<int>(steps_.size() - 1);
            frameGiven_ = false;
        }
        finger_ = seen;
    }

    // A fake finger is a run of frame reads the library refused as fake:
    // counted in frame reads, since the host gets an image for each.
    void fakeSeen(size_t i, uint32_t system) {
        const std::string codes = failCodes(system, kScanErrorFakeFinger);
        if (extendFailure(TracedEntry::ftrScanGetFrame, codes)) return;
        stateStep(i, "");
        openFailure(steps_.back(), TracedEntry::ftrScanGetFrame, codes, " skip=0");
        steps_.back().note = "a fake finger, for this many frame reads";
    }

    // The same failure again, right after the last call of its entry point.
    bool extendFailure(TracedEntry entry, const std::string& codes) {
        const int open = openFailure_[static_cast<int>(entry)];
        if (open < 0 || steps_[static_cast<size_t>(open)].failCodes != codes) return false;
        ++steps_[static_cast<size_t>(open)].count;
        return true;
    }

    void openFailure(Step& step, TracedEntry entry, const std::string& codes, const std::string& skip) {
        step.failEntry = tracedEntryName(entry);
        step.failCodes = codes;
        step.failSkip = skip;
        step.count = 1;
        openFailure_[static_cast<int>(entry)] = static_cast<int>(&step - steps_.data());
    }

    void lossSeen(size_t i) {
        if (lost_ || !attached_) return;
        setAttachKey("loss", std::to_string(session_.calls[i].systemError));
        stateStep(i, "detach");
        attached_ = false;
        lost_ = true;
    }

    void failure(size_t i, uint32_t system, uint32_t scanner) {
        const TracedCall& call = session_.calls[i];
        const std::string codes = failCodes(system, scanner);
        if (extendFailure(call.entry, codes)) return;
        const int counted = callsSinceState_[static_cast<int>(call.entry)];
        steps_.emplace_back(lastStateAt_, "", call.line);
        steps_.back().order = lastStateOrder_;
        openFailure(steps_.back(), call.entry, codes, " skip=" + std::to_string(counted - 1));
    }

    // What identification and the capture property read.
    void recordAnswer(size_t i) {
        const TracedCall& call = session_.calls[i];
        uint64_t property = 0;
        std::string serial;
        switch (call.entry) {
            case TracedEntry::ftrScanGetImageSize:
                recordKey(i, "width", call.recordField("width"));
                recordKey(i, "height", call.recordField("height"));
                recordKey(i, "imageSize", call.recordField("imageSize"));
                break;
            case TracedEntry::ftrScanGetSerialNumber:
                if (!call.serialNumber(serial)) break;
                if (plainWord(serial) || serial.empty()) recordKey(i, "serial", serial);
                else recordKey(i, "serial-hex", hexBytes(serial));
                break;
            case TracedEntry::ftrScanGetVersion:
                recordKey(i, "hardware", call.recordField("hardware"));
                recordKey(i, "firmware", call.recordField("firmware"));
                break;
            case TracedEntry::ftrScanGetDeviceInfo:
                recordKey(i, "compatibility", call.recordField("compatibility"));
                break;
            case TracedEntry::ftrScanGetProperty:
                if (call.argumentValue("property", property) && property == kScanCaptureProperty) {
                    uint64_t value = 0;
                    if (call.argumentValue("value", value) && value <= UINT32_MAX)
                        setAttachKeyOrChange(i, "property3", std::to_string(value));
                    lastPropertyReadAt_ = relative(call);
                }
                break;
            case TracedEntry::ftrScanSetOptions:
            case TracedEntry::ftrScanSetProperty: noteSetting(call); break;
            default: break;
        }
    }

    // Values a damaged line could hold that no scanner reports are left out.
    void setAttachKey(const std::string& key, const std::string& value) {
        if ((value.empty() && key != "serial") || !attached_ || !emu::isAttachSetting(key, value)) return;
        for (auto& entry : attachKeys_)
            if (entry.first == key) {
                if (key != "loss") return;
                entry.second = value;
                steps_[attachStep_].text = attachText();
                return;
            }
        attachKeys_.emplace_back(key, value);
        steps_[attachStep_].text = attachText();
    }

    // A record read at an opening: the attach step's value the first time,
    // a change at the read where it first differs (such as an image size
    // the plug-in refused at several openings, then a sound one).
    void recordKey(size_t i, const std::string& key, const std::string& value) {
        if ((value.empty() && key != "serial") || !attached_ || !emu::isAttachSetting(key, value)) return;
        auto known = currentValues_.find(key);
        const int64_t now = relative(session_.calls[i]);
        if (known == currentValues_.end()) setAttachKey(key, value);
        // Halfway from the read that gave the old value, which leaves the
        // replay's openings room to come a little earlier or later.
        else if (known->second != value)
            stateStepAt(i, std::max(lastStateAt_, (lastReadAt_[key] + now) / 2), "set " + key + "=" + value);
        currentValues_[key] = value;
        lastReadAt_[key] = now;
    }

    // A value read again that differs: the record changed while attached.
    void setAttachKeyOrChange(size_t i, const std::string& key, const std::string& value) {
        if (!attached_ || !emu::isAttachSetting(key, value)) return;
        auto known = currentValues_.find(key);
        if (known == currentValues_.end()) {
            setAttachKey(key, value);
        } else if (known->second != value) {
            // Halfway from the read that gave the old value, which a step
            // just before this read could otherwise miss.
            const int64_t now = relative(session_.calls[i]);
            stateStepAt(i, std::max(lastStateAt_, (lastPropertyReadAt_ + now) / 2), "set " + key + "=" + value);
        }
        currentValues_[key] = value;
    }

    std::string attachText() const {
        std::string text = "attach";
        for (const auto& entry : attachKeys_) text += " " + entry.first + "=" + entry.second;
        return text;
    }

    // The host's detection settings, from the set-calls of threads other
    // than the one that opens scanners.
    void noteSetting(const TracedCall& call) {
        if (monitorKnown_ && call.thread == monitorThread_) return;
        uint64_t mask = 0, flags = 0, property = 0, value = 0;
        if (call.entry == TracedEntry::ftrScanSetOptions && call.argumentValue("mask", mask) && mask == 1 &&
            call.argumentValue("flags", flags))
            settings_["LFD"] = static_cast<int64_t>(flags);
        if (call.entry == TracedEntry::ftrScanSetProperty && call.argumentValue("property", property) &&
            call.argumentValue("value", value)) {
            if (property == 2) settings_["LFD_LEVEL"] = static_cast<int64_t>((value + 1) / 2);
            if (property == 4) settings_["LFD_PARAM"] = static_cast<int64_t>(value);
        }
    }

    std::string hostParameters() const {
        const std::map<std::string, int64_t> defaults = {{"LFD", 1}, {"LFD_LEVEL", 2}, {"LFD_PARAM", 1}};
        bool differs = false;
        for (const auto& entry : settings_) differs = differs || defaults.at(entry.first) != entry.second;
        if (!differs) return std::string();
        std::string text;
        for (const auto& entry : settings_)
            text += (text.empty() ? "" : "&") + entry.first + "=" + std::to_string(entry.second);
        return text;
    }

    // The keys the log shows and differ from the emulator's defaults; a
    // code the log does not show is not invented.
    std::string ordinaryCodesLine() const {
        std::string keys, defaults;
        auto key = [&](bool shown, const char* name, uint32_t value, uint32_t fallback) {
            if (!shown) defaults += std::string(defaults.empty() ? "" : ", ") + name;
            else if (value != fallback) keys += std::string(" ") + name + "=" + std::to_string(value);
        };
        key(noDeviceShown_, "nodevice", noDevice_, kDefaultNoDevice);
        key(noFingerShown_, "nofinger", noFinger_.first, kDefaultNoFinger);
        key(noFingerScannerShown_, "nofinger-scanner", noFinger_.second, kDefaultNoFinger);
        if (keys.empty()) return std::string();
        return "at 0 errors" + keys + "  # the library's answers for no scanner and no finger" +
               (defaults.empty() ? std::string() : "; " + defaults + ": not in the log, the emulator's defaults") +
               "\n";
    }

    std::string write(const ConvertedScenario& out) const {
        std::string text =
            "# Converted by zocap trace-to-scenario from " + origin_.logName + "\n# " + describeSession(session_) +
            "\n# " + std::to_string(out.durationMs) +
            " ms long. Each step names the log line that showed it; edit freely (emulator/SCENARIO.md).\n";
        if (!out.parameters.empty()) text += "# The host applied the parameters " + out.parameters + "\n";
        for (size_t line : hostLeftOut_)
            text += "# line " + std::to_string(line) +
                    ": a host call of an operation the capture object has not, left out\n";
        text += "\n" + ordinaryCodesLine();
        for (const auto& lacking : lacking_)
            text += "at 0       lack " + lacking.first + "  # line " + std::to_string(lacking.second) +
                    ": not called, the genuine library lacks it\n";
        std::vector<const Step*> ordered;
        for (const Step& step : steps_) ordered.push_back(&step);
        // A replay that awaits the host's steps holds a step back until the
        // host steps before it in the file.
        std::stable_sort(ordered.begin(), ordered.end(), [](const Step* a, const Step* b) {
            return a->at != b->at ? a->at < b->at : a->order < b->order;
        });
        for (const Step* step : ordered) {
            if (step->at > emu::kLatestStepMs) {
                text += "# the session goes on past the latest time a scenario can give a step\n";
                break;
            }
            const std::string comment =
                "  # line " + std::to_string(step->line) + (step->note.empty() ? "" : ": " + step->note);
            char line[64];
            std::snprintf(line, sizeof line, "at %-7lld ", static_cast<long long>(step->at));
            text += line + step->action() + comment + "\n";
        }
        return text;
    }

    const TraceSession& session_;
    const ScenarioOrigin& origin_;
    int64_t start_ = 0;
    uint32_t noDevice_ = 0;
    std::pair<uint32_t, uint32_t> noFinger_;
    bool noDeviceShown_ = false, noFingerShown_ = false, noFingerScannerShown_ = false;
    std::vector<Step> steps_;
    int64_t lastStateAt_ = 0;
    size_t lastStateOrder_ = 0;
    int64_t lastPropertyReadAt_ = 0;
    int callsSinceState_[kEntries] = {};
    int openFailure_[kEntries];
    int64_t lastCallAt_[kEntries];  // -1: none yet
    bool attached_ = false, lost_ = false, captured_ = false, frameGiven_ = false;
    size_t attachStep_ = 0;
    // The record as attached, and what was read of it since.
    std::vector<std::pair<std::string, std::string>> attachKeys_;
    std::map<std::string, std::string> currentValues_;
    std::map<std::string, int64_t> lastReadAt_;
    Finger finger_ = Finger::None;
    int fingerOnStep_ = -1;
    int framesUsed_ = 0, framesMissing_ = 0;
    std::map<std::string, int64_t> settings_;
    bool monitorKnown_ = false;
    uint64_t monitorThread_ = 0;
    // Entry points the genuine library lacked, each with the line that showed it.
    std::map<std::string, size_t> lacking_;
    std::vector<size_t> hostLeftOut_;  // log lines of host calls no step is written for
};

}  // namespace

ConvertedScenario scenarioFromSession(const TraceSession& session, const ScenarioOrigin& origin) {
    return Converter(session, origin).run();
}
