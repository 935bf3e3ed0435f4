// --json: JSON Lines on standard output, one object per event or finding,
// each written whole and flushed as it happens, so that a script can read
// them as they come. Every object begins with "type" (what it reports) and
// "time" (when, ISO 8601 in UTC with milliseconds: "2027-01-04T08:25:59.123Z");
// the fields of each type are documented in docs/INTEGRATION.md and stay
// stable: new fields may be added, none is renamed or removed.
//
//     JsonLines json(std::cout);
//     json.write(JsonObject("image").field("sensor", id).field("number", 3).field("fake", false));
//
// Strings are written as UTF-8; bytes that are not valid UTF-8 become U+FFFD.
#ifndef TOOLS_JSONLINES_H
#define TOOLS_JSONLINES_H

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

class JsonObject {
public:
    // An object of that type, timed now or at the moment given.
    explicit JsonObject(const std::string& type);
    JsonObject(const std::string& type, std::chrono::system_clock::time_point time);
    // A nested object (no type, no time).
    JsonObject();

    JsonObject& field(const std::string& name, const std::string& value);
    JsonObject& field(const std::string& name, const char* value);
    template <typename Integer, typename = typename std::enable_if<std::is_integral<Integer>::value &&
                                                                   !std::is_same<Integer, bool>::value>::type>
    JsonObject& field(const std::string& name, Integer value) {
        return integer(name, static_cast<long long>(value));
    }
    JsonObject& field(const std::string& name, double value);
    JsonObject& field(const std::string& name, bool value);
    JsonObject& field(const std::string& name, const std::vector<std::string>& values);
    JsonObject& field(const std::string& name, const JsonObject& value);
    JsonObject& null(const std::string& name);
    // A value that is JSON already (an array of objects built with text()).
    JsonObject& rawField(const std::string& name, const std::string& json) { return raw(name, json); }

    // The object as one line of text, without the line break.
    std::string text() const;

private:
    JsonObject& raw(const std::string& name, const std::string& json);
    JsonObject& integer(const std::string& name, long long value);
    std::string members_;
};

class JsonLines {
public:
    explicit JsonLines(std::ostream& out) : out_(out) {}
    // One line, flushed; false when the stream failed (a closed pipe).
    bool write(const JsonObject& object) const;

private:
    std::ostream& out_;
};

// "2027-01-04T08:25:59.123Z".
std::string isoTime(std::chrono::system_clock::time_point time);

// The text as a JSON string, quotes included.
std::string jsonString(const std::string& text);

#endif
