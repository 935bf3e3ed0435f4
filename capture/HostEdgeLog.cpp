#include "HostEdgeLog.h"

#include <cinttypes>
#include <cstdio>
#include <string>
#include <utility>

#include "tracer/TracerNames.h"

HostEdgeLog* HostEdgeLog::fromEnvironment() {
    try {
        std::string path = platformEnvironmentVariable(kTraceLogVariable);
        if (path.empty()) return nullptr;
        return new HostEdgeLog(std::move(path));
    } catch (...) {
        return nullptr;
    }
}

void HostEdgeLog::write(const TraceLine& body, const char* ending) {
    TraceLine line;
    line.addPrefix();
    line.add("%s%s", body.text(), ending);
    size_t size = 0;
    const char* text = line.finish(size);
    file_.write(text, size);
}

HostEdgeEntry::HostEdgeEntry(HostEdgeLog& log, const char* kind, const char* operation)
    : log_(log), start_(std::chrono::steady_clock::now()) {
    body_.add("%s: %s(", kind, operation);
}

void HostEdgeEntry::separate() {
    if (!first_) body_.add(", ");
    first_ = false;
}

void HostEdgeEntry::text(const char* name, const char* value, size_t limit) {
    separate();
    body_.add("%s=", name);
    body_.addQuoted(value, limit);
}

void HostEdgeEntry::number(const char* name, int32_t value) {
    separate();
    body_.add("%s=%" PRId32, name, value);
}

void HostEdgeEntry::address(const char* name, const void* value) {
    separate();
    body_.add("%s=", name);
    body_.addAddress(value);
}

int32_t HostEdgeEntry::answered(int32_t result, const char* answer, size_t limit) {
    body_.add(") = %" PRId32, result);
    if (answer) {
        body_.add(" answer=");
        body_.addQuoted(answer, limit);
    }
    finish("took");
    return result;
}

const char* HostEdgeEntry::answeredText(const char* result, size_t limit) {
    body_.add(") = ");
    body_.addQuoted(result, limit);
    finish("took");
    return result;
}

void HostEdgeEntry::returned() {
    body_.add(")");
    finish("took");
}

void HostEdgeEntry::kept() {
    body_.add(")");
    finish("kept");
}

void HostEdgeEntry::finish(const char* verb) {
    const auto elapsed = std::chrono::steady_clock::now() - start_;
    const long long micros =
        static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count());
    char ending[48];
    if (std::snprintf(ending, sizeof ending, " %s %lld us", verb, micros) < 0) ending[0] = '\0';
    log_.write(body_, ending);
}
