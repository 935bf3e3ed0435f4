#include "tools/trace/TraceLogReader.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <climits>
#include <map>

#include "tracer/CivilDate.h"

namespace {

const char* const kEntryNames[] = {
#define TRACED_ENTRY_NAME(result, name, params, args) #name,
    FTR_SCAN_ENTRY_POINTS(TRACED_ENTRY_NAME)
#undef TRACED_ENTRY_NAME
};
const size_t kTimeStampLength = 24;  // 2026-12-25T02:47:31.120Z
const char kFrameNameCharacters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-";

TracedEntry entryNamed(const std::string& name) {
    for (int i = 0; i < static_cast<int>(TracedEntry::Count); ++i)
        if (name == kEntryNames[i]) return static_cast<TracedEntry>(i);
    return TracedEntry::Count;
}

bool digitsAt(const std::string& text, size_t at, size_t count, unsigned& value) {
    if (at + count > text.size()) return false;
    value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + static_cast<unsigned>(text[i] - '0');
    }
    return true;
}

bool readTimeStamp(const std::string& text, int64_t& timeMs) {
    unsigned year, month, day, hour, minute, second, ms;
    if (text.size() < kTimeStampLength || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != '.' || text[23] != 'Z')
        return false;
    if (!digitsAt(text, 0, 4, year) || !digitsAt(text, 5, 2, month) || !digitsAt(text, 8, 2, day) ||
        !digitsAt(text, 11, 2, hour) || !digitsAt(text, 14, 2, minute) || !digitsAt(text, 17, 2, second) ||
        !digitsAt(text, 20, 3, ms))
        return false;
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return false;
    timeMs = ((daysFromCivil(year, month, day) * 24 + hour) * 60 + minute) * 60000 + second * 1000 + ms;
    return true;
}

// An unsigned number, decimal or 0x-hexadecimal, that fills the whole word.
bool readNumber(const std::string& word, uint64_t& value) {
    if (word.empty() || word.size() > 20) return false;
    const bool hex = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
    const bool negative = !hex && word[0] == '-';
    const char* start = word.c_str() + (negative ? 1 : 0);
    if (!hex && (*start < '0' || *start > '9')) return false;
    char* end = nullptr;
    errno = 0;
    unsigned long long parsed = std::strtoull(start, &end, hex ? 16 : 10);
    if (errno != 0 || end != word.c_str() + word.size() || end == start + (hex ? 2 : 0)) return false;
    value = negative ? static_cast<uint64_t>(0) - parsed : parsed;
    return true;
}

// "pid P thread T " after the time stamp; at is left on the rest.
bool readIdentity(const std::string& text, size_t& at, uint32_t& process, uint64_t& thread) {
    auto word = [&](std::string& out) {
        size_t space = text.find(' ', at);
        if (space == std::string::npos) return false;
        out = text.substr(at, space - at);
        at = space + 1;
        return true;
    };
    std::string pidWord, pid, threadWord, threadId;
    uint64_t number = 0;
    at = kTimeStampLength + 1;
    if (text.size() <= at || text[kTimeStampLength] != ' ') return false;
    if (!word(pidWord) || pidWord != "pid" || !word(pid) || !readNumber(pid, number) || number > UINT32_MAX)
        return false;
    process = static_cast<uint32_t>(number);
    return word(threadWord) && threadWord == "thread" && word(threadId) && readNumber(threadId, thread);
}

// "name(arguments) = result error N[ frame=file]" or "... = result (not called: ...)".
// A damaged frame name leaves the call without its frame, named in note.
bool readCall(const std::string& rest, TracedCall& call, std::string& why, std::string& note) {
    const size_t open = rest.find('(');
    const size_t close = rest.rfind(") = ");
    call.entry = open == std::string::npos ? TracedEntry::Count : entryNamed(rest.substr(0, open));
    if (call.entry == TracedEntry::Count) {
        why = "not a scanner library call";
        return false;
    }
    if (close == std::string::npos || close < open) {
        why = "no result";
        return false;
    }
    call.arguments = rest.substr(open + 1, close - open - 1);
    size_t at = close + 4;
    size_t space = rest.find(' ', at);
    if (space == std::string::npos || !readNumber(rest.substr(at, space - at), call.result)) {
        why = "the result is not a number";
        return false;
    }
    const std::string tail = rest.substr(space + 1);
    if (tail.compare(0, 13, "(not called: ") == 0 && tail.back() == ')') {
        call.called = false;
        call.lacked = tail == "(not called: the genuine library lacks it)";
        return true;
    }
    uint64_t error = 0;
    const size_t errorEnd = tail.find(' ', 6);
    if (tail.compare(0, 6, "error ") != 0 ||
        !readNumber(tail.substr(6, errorEnd == std::string::npos ? std::string::npos : errorEnd - 6), error) ||
        error > UINT32_MAX) {
        why = "no system error code";
        return false;
    }
    call.systemError = static_cast<uint32_t>(error);
    if (errorEnd != std::string::npos) {
        const std::string extra = tail.substr(errorEnd + 1);
        if (extra.compare(0, 6, "frame=") != 0 || extra.size() == 6) {
            why = "unexpected text after the system error code";
            return false;
        }
        call.frame = extra.substr(6);
        // The tracer names frames with letters, digits, '.' and '-' only: a
        // name that could reach outside the frames folder is not its. The
        // call's answer is readable all the same.
        if (call.frame[0] == '.' || call.frame.find_first_not_of(kFrameNameCharacters) != std::string::npos) {
            note = "the frame file name is not one the tracer writes; the call is read without its frame";
            call.frame.clear();
        }
    }
    std::string serial;
    if (call.entry == TracedEntry::ftrScanGetSerialNumber && !call.failed() && call.quotedBytes(serial) &&
        serial.size() > static_cast<size_t>(kSerialNumberBufferSize))
        note = "the serial number is " + std::to_string(serial.size()) + " bytes long, more than the " +
               std::to_string(kSerialNumberBufferSize) + " a scanner library gives; it is left out";
    return true;
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A quoted string as the plug-in writes it, from the opening quote at;
// false when it is not one. end is left after the closing quote (and a "+"
// that marks a string shown in part).
bool readQuoted(const std::string& text, size_t at, std::string& value, size_t& end) {
    if (at >= text.size() || text[at] != '"') return false;
    value.clear();
    for (size_t i = at + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            end = i + 1 < text.size() && text[i + 1] == '+' ? i + 2 : i + 1;
            return true;
        }
        if (c != '\\') {
            value.push_back(c);
            continue;
        }
        unsigned code = 0;
        if (i + 3 >= text.size() || text[i + 1] != 'x' || std::sscanf(text.substr(i + 2, 2).c_str(), "%2x", &code) != 1)
            return false;
        value.push_back(static_cast<char>(code));
        i += 3;
    }
    return false;
}

bool identifier(const std::string& word) {
    if (word.empty()) return false;
    for (char c : word)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

// "host: op(arguments) = result[ answer="text"] took N us", "host: destroy() took N us",
// "host: getIdPrefix() = "text" took N us" or "callback: event(arguments) kept N us".
bool readHostEdge(const std::string& rest, HostEdgeLine& edge, std::string& why) {
    edge.callback = rest.compare(0, 10, "callback: ") == 0;
    const std::string body = rest.substr(edge.callback ? 10 : 6);
    const std::string verb = edge.callback ? " kept " : " took ";
    const size_t open = body.find('(');
    const size_t timing = body.rfind(verb);
    edge.operation = body.substr(0, open == std::string::npos ? 0 : open);
    if (!identifier(edge.operation)) {
        why = "not a host call or callback of the plug-in";
        return false;
    }
    uint64_t micros = 0;
    if (timing == std::string::npos || !endsWith(body, " us") ||
        !readNumber(body.substr(timing + 6, body.size() - 3 - timing - 6), micros) || micros > INT64_MAX / 2) {
        why = edge.callback ? "no time the host kept the callback" : "no time the host call took";
        return false;
    }
    edge.micros = static_cast<int64_t>(micros);
    std::string head = body.substr(0, timing);
    const size_t equals = head.rfind(") = ");
    if (!edge.callback && equals != std::string::npos && equals > open) {
        std::string tail = head.substr(equals + 4);
        head.resize(equals + 1);
        size_t end = 0;
        uint64_t result = 0;
        const size_t answer = tail.find(" answer=");
        if (tail[0] == '"') {
            if (!readQuoted(tail, 0, edge.answer, end) || end != tail.size()) {
                why = "the answer is not a quoted text";
                return false;
            }
        } else if (!readNumber(tail.substr(0, answer), result) ||
                   (answer != std::string::npos &&
                    (!readQuoted(tail, answer + 8, edge.answer, end) || end != tail.size()))) {
            why = "the answer is not a result code";
            return false;
        }
        edge.answered = true;
        edge.result = static_cast<int64_t>(static_cast<int32_t>(result));
    }
    if (head.back() != ')' || head.find(')') < open) {
        why = "no closing parenthesis";
        return false;
    }
    edge.arguments = head.substr(open + 1, head.size() - open - 2);
    return true;
}

// The length of the UTF-8 sequence that starts at `at`, 0 when it is not one
// (cut, overlong, a surrogate or beyond U+10FFFF).
size_t utf8SequenceAt(const std::string& text, size_t at) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) return 1;
    const size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                          : lead >= 0xE0 && lead <= 0xEF ? 3
                          : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                         : 0;
    if (length == 0 || at + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 0;
    const unsigned char second = static_cast<unsigned char>(text[at + 1]);
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) || (lead == 0xF0 && second < 0x90) ||
        (lead == 0xF4 && second > 0x8F))
        return 0;
    return length;
}

// What makes a line something the tracer cannot have written: it writes
// UTF-8 text and never a NUL, so either is damage (a disk error, a log
// copied as another encoding), and a number read up to a NUL would be wrong.
std::string damage(const std::string& text) {
    for (size_t at = 0; at < text.size();) {
        if (text[at] == '\0') return "a damaged line: a NUL byte at column " + std::to_string(at + 1);
        const size_t length = utf8SequenceAt(text, at);
        if (length == 0) return "a damaged line: bytes that are not UTF-8 at column " + std::to_string(at + 1);
        at += length;
    }
    return std::string();
}

const char kFramesNote[] = "tracer: frames written to ";

struct ProcessState {
    int sessionIndex = -1;  // into the log's sessions
    bool loadNoteSeen = false;
    std::string framesFolder;
    bool monitorKnown = false;
    uint64_t monitorThread = 0;
    std::map<uint64_t, int64_t> lastTimeOfThread;
    // The host edge: a capture object seen and not destroyed holds the
    // session together; initialized between a successful initialize and
    // finalize.
    bool hostAlive = false;
    bool hostInitialized = false;
    // Monitor threads of the sessions since the last load note.
    std::map<uint64_t, int> monitorSessions;
    bool interleavingNamed = false;
};

class LogBuilder {
public:
    explicit LogBuilder(TraceLog& log) : log_(log) {}

    void add(size_t number, std::string& text, bool complete) {
        if (!text.empty() && text.back() == '\r') text.pop_back();
        if (text.empty()) return;
        if (!complete) return problem(number, "the last line is incomplete (the log was still being written)");
        const std::string damaged = damage(text);
        if (!damaged.empty()) return problem(number, damaged);
        int64_t timeMs = 0;
        size_t at = 0;
        uint32_t process = 0;
        uint64_t thread = 0;
        if (!readTimeStamp(text, timeMs) || !readIdentity(text, at, process, thread))
            return problem(number, "not a line of the tracing library");
        ++log_.traceLines;
        const std::string rest = text.substr(at);
        ProcessState& state = processes_[process];
        if (rest.compare(0, sizeof kFramesNote - 1, kFramesNote) == 0) {
            state.framesFolder = rest.substr(sizeof kFramesNote - 1);
            return;
        }
        if (rest.compare(0, 8, "tracer: ") == 0) {
            state.loadNoteSeen = true;
            state.framesFolder.clear();
            state.monitorSessions.clear();
            return;
        }
        if (text.size() >= 3 && text.compare(text.size() - 3, 3, "...") == 0)
            return problem(number, "cut short by the tracer (too long to log whole)");
        if (rest.compare(0, 6, "host: ") == 0 || rest.compare(0, 10, "callback: ") == 0)
            return addHostEdge(number, rest, timeMs, process, thread, state);
        TracedCall call;
        std::string why, note;
        if (!readCall(rest, call, why, note)) return problem(number, why);
        if (!note.empty()) problem(number, note);
        call.line = number;
        call.timeMs = timeMs;
        call.process = process;
        call.thread = thread;
        checkOrder(state, call);
        place(state, std::move(call));
    }

private:
    void problem(size_t number, const std::string& message) { log_.problems.push_back(TraceProblem{number, message}); }

    void addHostEdge(size_t number, const std::string& rest, int64_t timeMs, uint32_t process, uint64_t thread,
                     ProcessState& state) {
        HostEdgeLine edge;
        std::string why;
        if (!readHostEdge(rest, edge, why)) return problem(number, why);
        edge.line = number;
        edge.timeMs = timeMs;
        edge.process = process;
        edge.thread = thread;
        const bool initialized = edge.operation == "initialize" && edge.answered && edge.result == 0;
        if (initialized && state.hostInitialized) {
            problem(number, "initialize answered 0 while the capture object of process " + std::to_string(process) +
                                " was initialized: another host logs under the same process id; read as a new session");
            state.hostAlive = false;
        }
        if (state.sessionIndex < 0 || !state.hostAlive) startSession(state, process, number);
        state.hostAlive = edge.operation != "destroy";
        if (initialized) state.hostInitialized = true;
        if ((edge.operation == "finalize" && edge.answered && edge.result == 0) || edge.operation == "destroy")
            state.hostInitialized = false;
        TraceSession& session = log_.sessions[static_cast<size_t>(state.sessionIndex)];
        session.lastLine = number;
        session.host.push_back(std::move(edge));
    }

    void startSession(ProcessState& state, uint32_t process, size_t line) {
        TraceSession session;
        session.process = process;
        session.number = ++sessionsOf_[process];
        session.firstLine = line;
        session.framesFolder = state.framesFolder;
        log_.sessions.push_back(std::move(session));
        state.sessionIndex = static_cast<int>(log_.sessions.size() - 1);
        state.loadNoteSeen = false;
        state.monitorKnown = false;
    }

    // The line of an earlier session's monitor thread, while a later one of
    // the same process runs: two hosts share the process id.
    int earlierSessionOf(ProcessState& state, const TracedCall& call) {
        auto known = state.monitorSessions.find(call.thread);
        if (known == state.monitorSessions.end() || known->second == state.sessionIndex) return -1;
        if (!state.interleavingNamed)
            problem(call.line, "process " + std::to_string(call.process) + ": the monitor thread " +
                                   std::to_string(call.thread) +
                                   " of an earlier session goes on while a later one runs: "
                                   "two hosts log under the same process id; their calls are told apart by thread");
        state.interleavingNamed = true;
        return known->second;
    }

    void checkOrder(ProcessState& state, const TracedCall& call) {
        auto last = state.lastTimeOfThread.find(call.thread);
        if (last != state.lastTimeOfThread.end() && call.timeMs < last->second)
            problem(call.line,
                    "earlier than the line before it from the same thread (lines out of order, or the "
                    "clock was set back); read in file order");
        state.lastTimeOfThread[call.thread] = call.timeMs;
    }

    void place(ProcessState& state, TracedCall&& call) {
        const int earlier = earlierSessionOf(state, call);
        if (earlier >= 0) {
            TraceSession& session = log_.sessions[static_cast<size_t>(earlier)];
            session.lastLine = call.line;
            session.calls.push_back(std::move(call));
            return;
        }
        const bool opens = call.entry == TracedEntry::ftrScanOpenDevice;
        const bool newMonitor = opens && state.monitorKnown && call.thread != state.monitorThread;
        // A capture object's host edge spans its re-initializations, each of
        // which loads the library afresh and starts a new monitor thread.
        if (state.sessionIndex < 0 || ((state.loadNoteSeen || newMonitor) && !state.hostAlive))
            startSession(state, call.process, call.line);
        if (state.hostAlive) state.loadNoteSeen = false;
        if (opens) {
            state.monitorKnown = true;
            state.monitorThread = call.thread;
            state.monitorSessions[call.thread] = state.sessionIndex;
        }
        TraceSession& session = log_.sessions[static_cast<size_t>(state.sessionIndex)];
        session.lastLine = call.line;
        session.calls.push_back(std::move(call));
    }

    TraceLog& log_;
    std::map<uint32_t, ProcessState> processes_;
    std::map<uint32_t, int> sessionsOf_;
};

}  // namespace

const char* tracedEntryName(TracedEntry entry) {
    int index = static_cast<int>(entry);
    return index >= 0 && index < static_cast<int>(TracedEntry::Count) ? kEntryNames[index] : "?";
}

namespace {

// Whether an argument begins at: the first, or one after ", ".
bool startsArgument(const std::string& arguments, size_t at) {
    return at == 0 || (at >= 2 && arguments.compare(at - 2, 2, ", ") == 0);
}

}  // namespace

bool HostEdgeLine::number(const char* name, int64_t& value) const {
    const std::string key = std::string(name) + "=";
    size_t at = 0;
    while ((at = arguments.find(key, at)) != std::string::npos && !startsArgument(arguments, at)) at += key.size();
    if (at == std::string::npos) return false;
    at += key.size();
    const size_t end = arguments.find(',', at);
    uint64_t parsed = 0;
    if (!readNumber(arguments.substr(at, end == std::string::npos ? std::string::npos : end - at), parsed))
        return false;
    value = static_cast<int64_t>(parsed);
    return true;
}

bool HostEdgeLine::text(const char* name, std::string& value) const {
    const std::string key = std::string(name) + "=\"";
    size_t at = 0;
    while ((at = arguments.find(key, at)) != std::string::npos && !startsArgument(arguments, at)) at += key.size();
    size_t end = 0;
    return at != std::string::npos && readQuoted(arguments, at + key.size() - 1, value, end);
}

bool TracedCall::argumentValue(const char* name, uint64_t& value) const {
    const std::string key = std::string(name) + "=";
    size_t at = 0;
    while ((at = arguments.find(key, at)) != std::string::npos) {
        if (at == 0 || arguments[at - 1] == ' ') break;
        at += key.size();
    }
    if (at == std::string::npos) return false;
    at += key.size();
    size_t end = arguments.find_first_of(", ", at);
    std::string word = arguments.substr(at, end == std::string::npos ? std::string::npos : end - at);
    size_t brace = arguments.find(" {", at);
    if (brace != std::string::npos && (end == std::string::npos || brace == end)) {
        size_t closing = arguments.find('}', brace);
        if (closing == std::string::npos) return false;
        word = arguments.substr(brace + 2, closing - brace - 2);
    }
    return readNumber(word, value);
}

std::string TracedCall::recordField(const char* key) const {
    const std::string wanted = std::string(key) + "=";
    const size_t open = arguments.find('{');
    size_t at = open == std::string::npos ? std::string::npos : arguments.find(wanted, open);
    while (at != std::string::npos && arguments[at - 1] != ' ' && arguments[at - 1] != '{')
        at = arguments.find(wanted, at + 1);
    if (at == std::string::npos) return std::string();
    at += wanted.size();
    const size_t end = arguments.find_first_of(" }", at);
    return arguments.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

bool TracedCall::serialNumber(std::string& bytes) const {
    return entry == TracedEntry::ftrScanGetSerialNumber && !failed() && quotedBytes(bytes) &&
           bytes.size() <= static_cast<size_t>(kSerialNumberBufferSize);
}

bool TracedCall::quotedBytes(std::string& bytes) const {
    const size_t open = arguments.find('"');
    if (open == std::string::npos) return false;
    bytes.clear();
    for (size_t i = open + 1; i < arguments.size(); ++i) {
        const char c = arguments[i];
        if (c == '"') return true;
        if (c != '\\') {
            bytes.push_back(c);
            continue;
        }
        unsigned value = 0;
        if (i + 3 >= arguments.size() || arguments[i + 1] != 'x' ||
            std::sscanf(arguments.substr(i + 2, 2).c_str(), "%2x", &value) != 1)
            return false;
        bytes.push_back(static_cast<char>(value));
        i += 3;
    }
    return false;
}

TraceLog readTraceLog(std::istream& in) {
    TraceLog log;
    LogBuilder builder(log);
    std::string text;
    size_t number = 0;
    while (std::getline(in, text)) {
        ++number;
        builder.add(number, text, !in.eof());
    }
    log.lines = number;
    return log;
}

const TraceSession* chooseSession(const TraceLog& log, uint32_t process, int session, std::string& why) {
    if (log.sessions.empty()) {
        why = "the log holds no scanner library call and no host call";
        return nullptr;
    }
    if (process == 0) {
        std::map<uint32_t, size_t> callsOf;
        for (const TraceSession& each : log.sessions) callsOf[each.process] += each.calls.size() + each.host.size();
        size_t most = 0;
        for (const auto& entry : callsOf)
            if (entry.second > most) {
                most = entry.second;
                process = entry.first;
            }
    }
    const TraceSession* chosen = nullptr;
    for (const TraceSession& each : log.sessions)
        if (each.process == process && (session == 0 || each.number == session)) chosen = &each;
    if (!chosen)
        why = "the log holds no session " + (session ? std::to_string(session) + " " : std::string()) + "of process " +
              std::to_string(process);
    return chosen;
}

std::string formatTraceTime(int64_t timeMs) {
    int64_t days = timeMs / 86400000, ofDay = timeMs % 86400000;
    if (ofDay < 0) {
        ofDay += 86400000;
        --days;
    }
    int64_t year = 0;
    unsigned month = 0, day = 0;
    civilFromDays(days, year, month, day);
    char text[48];
    std::snprintf(text, sizeof text, "%04" PRId64 "-%02u-%02u %02u:%02u:%02u.%03u", year, month, day,
                  static_cast<unsigned>(ofDay / 3600000), static_cast<unsigned>(ofDay / 60000 % 60),
                  static_cast<unsigned>(ofDay / 1000 % 60), static_cast<unsigned>(ofDay % 1000));
    return text;
}

std::string describeSession(const TraceSession& session) {
    size_t opened = 0;
    for (const TracedCall& call : session.calls)
        if (call.entry == TracedEntry::ftrScanOpenDevice && !call.failed()) ++opened;
    std::string text = "process " + std::to_string(session.process) + " session " + std::to_string(session.number) +
                       ": lines " + std::to_string(session.firstLine) + "-" + std::to_string(session.lastLine);
    int64_t first = INT64_MAX, last = INT64_MIN;
    for (const TracedCall& call : session.calls) {
        first = std::min(first, call.timeMs);
        last = std::max(last, call.timeMs);
    }
    for (const HostEdgeLine& edge : session.host) {
        first = std::min(first, edge.timeMs);
        last = std::max(last, edge.timeMs);
    }
    if (first <= last) text += ", " + formatTraceTime(first) + " to " + formatTraceTime(last).substr(11) + " UTC";
    text += ", " + std::to_string(session.calls.size()) + " calls, " + std::to_string(opened) +
            (opened == 1 ? " scanner opening" : " scanner openings");
    if (session.host.empty()) return text + ", no host edge";
    size_t hostCalls = 0;
    for (const HostEdgeLine& edge : session.host) hostCalls += edge.callback ? 0 : 1;
    return text + ", " + std::to_string(hostCalls) + " host calls, " + std::to_string(session.host.size() - hostCalls) +
           " callbacks";
}
