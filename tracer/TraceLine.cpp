#include "TraceLine.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cctype>
#include <cstring>

#include "CivilDate.h"
#include "platform/diagnostics.h"

namespace {

const char kCutMark[] = "...\n";

void formatVersion(char* out, size_t size, const ScanVersionNumber& number) {
    if (std::snprintf(out, size, "%u.%u.%u.%u", number.major, number.minor, number.third, number.fourth) < 0)
        out[0] = '\0';
}

}  // namespace

void TraceLine::add(const char* text) {
    if (cut_) return;
    const size_t room = kCapacity - length_;
    const size_t size = std::strlen(text);
    if (size > room) {
        length_ = kCapacity;
        cut_ = true;
        return;
    }
    std::memcpy(text_ + length_, text, size);
    length_ += size;
    text_[length_] = '\0';
}

void TraceLine::took(int written, size_t room) {
    if (written < 0) return;
    if (static_cast<size_t>(written) > room) {
        length_ = kCapacity;
        cut_ = true;
        return;
    }
    length_ += static_cast<size_t>(written);
}

const char* TraceLine::finish(size_t& size) {
    if (cut_ || length_ + 1 > kCapacity) {
        length_ = kCapacity - (sizeof kCutMark - 1);
        std::memcpy(text_ + length_, kCutMark, sizeof kCutMark - 1);
        length_ += sizeof kCutMark - 1;
    } else {
        text_[length_++] = '\n';
    }
    text_[length_] = '\0';
    size = length_;
    return text_;
}

void TraceLine::addPrefix() {
    using namespace std::chrono;
    const int64_t ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    const int64_t msPerDay = 86400000;
    int64_t days = ms / msPerDay;
    int64_t ofDay = ms % msPerDay;
    if (ofDay < 0) {
        ofDay += msPerDay;
        --days;
    }
    int64_t year = 0;
    unsigned month = 0;
    unsigned day = 0;
    civilFromDays(days, year, month, day);
    add("%04" PRId64 "-%02u-%02uT%02u:%02u:%02u.%03uZ pid %" PRIu32 " thread %" PRIu64 " ", year, month, day,
        static_cast<unsigned>(ofDay / 3600000), static_cast<unsigned>(ofDay / 60000 % 60),
        static_cast<unsigned>(ofDay / 1000 % 60), static_cast<unsigned>(ofDay % 1000), platformProcessId(),
        platformThreadId());
}

void TraceLine::nextParameterName(const char*& cursor, char* name, size_t size) {
    // The segment up to the next comma or closing parenthesis ends in the name.
    const char* start = cursor;
    while (*cursor && *cursor != ',' && *cursor != ')') ++cursor;
    const char* end = cursor;
    if (*cursor) ++cursor;
    while (end > start && end[-1] == ' ') --end;
    const char* first = end;
    while (first > start && (std::isalnum(static_cast<unsigned char>(first[-1])) || first[-1] == '_')) --first;
    size_t length = static_cast<size_t>(end - first);
    if (length == 0 || length >= size) {
        if (size >= 4) std::memcpy(name, "arg", 4);
        else if (size > 0) name[0] = '\0';
        return;
    }
    std::memcpy(name, first, length);
    name[length] = '\0';
}

void TraceLine::addAddress(const void* address) { add("0x%" PRIxPTR, reinterpret_cast<uintptr_t>(address)); }

void TraceLine::addValue(void* address) { addAddress(address); }

void TraceLine::addValue(const void* value) {
    addAddress(value);
    if (value) {
        uint32_t word = 0;
        std::memcpy(&word, value, sizeof word);
        add(" {%" PRIu32 "}", word);
    }
}

void TraceLine::addValue(unsigned char* pixels) { addAddress(pixels); }

// A full buffer with no terminating zero is shown whole: the library wrote it.
void TraceLine::addValue(char* serialNumber) {
    addAddress(serialNumber);
    if (!serialNumber) return;
    add(" \"");
    addEscaped(serialNumber, kSerialNumberBufferSize);
    add("\"");
}

void TraceLine::addQuoted(const char* text, size_t limit) {
    if (!text) {
        add("null");
        return;
    }
    add("\"");
    const bool whole = addEscaped(text, limit);
    add(whole ? "\"" : "\"+");
}

bool TraceLine::addEscaped(const char* text, size_t limit) {
    size_t i = 0;
    for (; i < limit && text[i] != '\0'; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') add("%c", c);
        else add("\\x%02x", c);
    }
    return i < limit;
}

void TraceLine::addValue(uint32_t* value) {
    addAddress(value);
    if (value) add(" {%" PRIu32 "}", *value);
}

void TraceLine::addValue(uint32_t value) { add("0x%" PRIx32, value); }

void TraceLine::addValue(uint8_t value) { add("%u", static_cast<unsigned>(value)); }

void TraceLine::addValue(ScanImageSize* size) {
    addAddress(size);
    if (size)
        add(" {width=%" PRId32 " height=%" PRId32 " imageSize=%" PRId32 "}", size->width, size->height,
            size->imageSize);
}

void TraceLine::addValue(ScanVersionInfo* version) {
    addAddress(version);
    if (!version) return;
    char hardware[32];
    char firmware[32];
    formatVersion(hardware, sizeof hardware, version->hardware);
    formatVersion(firmware, sizeof firmware, version->firmware);
    add(" {structSize=%" PRIu32 " hardware=%s firmware=%s}", version->structSize, hardware, firmware);
}

void TraceLine::addValue(ScanDeviceInfo* info) {
    addAddress(info);
    if (!info) return;
    uint32_t structSize = 0;
    std::memcpy(&structSize, &info->structSize, sizeof structSize);
    add(" {structSize=%" PRIu32 " compatibility=%u}", structSize, static_cast<unsigned>(info->compatibility));
}

void TraceLine::addResult(FtrHandle value) {
    add(" = ");
    addAddress(value);
}

void TraceLine::addResult(int32_t value) { add(" = %" PRId32, value); }

void TraceLine::addResult(uint32_t value) { add(" = 0x%" PRIx32, value); }
