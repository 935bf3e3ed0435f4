// One line of the trace log, built in a fixed buffer: formatting never
// allocates, and a line that would be too long is cut and marked.
#ifndef TRACER_TRACELINE_H
#define TRACER_TRACELINE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "scanner/ScanApi.h"

class TraceLine {
public:
    static constexpr size_t kCapacity = 1024;

    // printf-style; whatever does not fit is dropped and the line ends in "...".
    template <typename... Values>
    void add(const char* format, Values... values) {
        if (cut_) return;
        const size_t room = kCapacity - length_;
        took(std::snprintf(text_ + length_, room + 1, format, values...), room);
    }
    // The text as it stands, no format.
    void add(const char* text);
    // The line with its end-of-line mark, ready to be written in one piece.
    const char* finish(size_t& size);

    // The time of day (UTC, milliseconds), process and thread ids.
    void addPrefix();

    // What has been added so far, not yet finished.
    const char* text() const { return text_; }
    size_t length() const { return length_; }

    // Arguments, as "name=value", named after the parameter list's text
    // "(type name, type name)"; records are shown with what the library
    // left in them, pixel buffers by address only.
    template <typename... Arguments>
    void addArguments(const char* parameterList, Arguments... arguments) {
        const char* cursor = parameterList;
        add("(");
        bool first = true;
        int expand[] = {0, (addArgument(cursor, first, arguments), 0)...};
        (void)expand;
        (void)cursor;
        (void)first;
        add(")");
    }

    // A string the caller gave, quoted and escaped as serial numbers are;
    // at most limit bytes of it are read, and a longer one ends in "+".
    void addQuoted(const char* text, size_t limit);
    void addAddress(const void* address);

    void addResult(FtrHandle value);
    void addResult(int32_t value);
    void addResult(uint32_t value);

private:
    template <typename T>
    void addArgument(const char*& cursor, bool& first, T value) {
        char name[32];
        nextParameterName(cursor, name, sizeof name);
        add(first ? "%s=" : ", %s=", name);
        first = false;
        addValue(value);
    }
    static void nextParameterName(const char*& cursor, char* name, size_t size);
    // What snprintf answered for room bytes: the line grows or is cut.
    void took(int written, size_t room);
    // False when limit bytes were shown with no terminating zero among them.
    bool addEscaped(const char* text, size_t limit);

    void addValue(void* address);      // handles and opaque areas
    void addValue(const void* value);  // a 32-bit value passed by address
    void addValue(unsigned char* pixels);
    void addValue(char* serialNumber);
    void addValue(uint32_t* value);
    void addValue(uint32_t value);
    void addValue(uint8_t value);
    void addValue(ScanImageSize* size);
    void addValue(ScanVersionInfo* version);
    void addValue(ScanDeviceInfo* info);

    char text_[kCapacity + 1] = {};
    size_t length_ = 0;
    bool cut_ = false;
};

#endif
