#include "tools/cli/JsonLines.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// The length of the valid UTF-8 sequence at text[at], 0 if there is none.
size_t utf8Length(const std::string& text, size_t at) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || at + length > text.size()) return 0;
    uint32_t code = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    for (size_t i = 1; i < length; ++i) {
        const unsigned char next = static_cast<unsigned char>(text[at + i]);
        if ((next >> 6) != 0x2) return 0;
        code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
    return length;
}

}  // namespace

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const size_t length = utf8Length(text, i);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        if (length > 1) {
            out.append(text, i, length);
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
        i += length;
    }
    return out + "\"";
}

std::string isoTime(std::chrono::system_clock::time_point time) {
    const auto sinceEpoch = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    long long seconds = sinceEpoch / 1000, milliseconds = sinceEpoch % 1000;
    if (milliseconds < 0) {
        milliseconds += 1000;
        --seconds;
    }
    // Days to a civil date, so that no thread-unsafe gmtime is needed.
    long long days = seconds / 86400, rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long dayOfEra = days - era * 146097;
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long monthIndex = (5 * dayOfYear + 2) / 153;
    const long long day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const long long month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    const long long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    char text[40];
    std::snprintf(text, sizeof text, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld.%03lldZ", year, month, day, rest / 3600,
                  rest / 60 % 60, rest % 60, milliseconds);
    return text;
}

JsonObject::JsonObject() = default;

JsonObject::JsonObject(const std::string& type) : JsonObject(type, std::chrono::system_clock::now()) {}

JsonObject::JsonObject(const std::string& type, std::chrono::system_clock::time_point time) {
    field("type", type);
    field("time", isoTime(time));
}

JsonObject& JsonObject::raw(const std::string& name, const std::string& json) {
    members_ += (members_.empty() ? "" : ",") + jsonString(name) + ":" + json;
    return *this;
}

JsonObject& JsonObject::field(const std::string& name, const std::string& value) {
    return raw(name, jsonString(value));
}
JsonObject& JsonObject::field(const std::string& name, const char* value) {
    return value ? raw(name, jsonString(value)) : null(name);
}
JsonObject& JsonObject::integer(const std::string& name, long long value) { return raw(name, std::to_string(value)); }
JsonObject& JsonObject::field(const std::string& name, bool value) { return raw(name, value ? "true" : "false"); }
JsonObject& JsonObject::null(const std::string& name) { return raw(name, "null"); }

JsonObject& JsonObject::field(const std::string& name, double value) {
    if (!std::isfinite(value)) return null(name);
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    // The shortest text that reads back as the same number.
    for (int digits = 1; digits < 17; ++digits) {
        char shorter[32];
        std::snprintf(shorter, sizeof shorter, "%.*g", digits, value);
        if (std::strtod(shorter, nullptr) == value) {
            std::snprintf(text, sizeof text, "%s", shorter);
            break;
        }
    }
    return raw(name, text);
}

JsonObject& JsonObject::field(const std::string& name, const std::vector<std::string>& values) {
    std::string array = "[";
    for (size_t i = 0; i < values.size(); ++i) array += (i ? "," : "") + jsonString(values[i]);
    return raw(name, array + "]");
}

JsonObject& JsonObject::field(const std::string& name, const JsonObject& value) { return raw(name, value.text()); }

std::string JsonObject::text() const { return "{" + members_ + "}"; }

bool JsonLines::write(const JsonObject& object) const {
    out_ << object.text() << '\n' << std::flush;
    return static_cast<bool>(out_);
}
