// A second, deliberately plain reading of the parameter string grammar, used
// by the fuzz targets as the oracle. It shares no code with info/.
#ifndef FUZZ_REFERENCEGRAMMAR_H
#define FUZZ_REFERENCEGRAMMAR_H

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ZoCapture.h"

// One character at a time: a delimiter ends the piece being built.
inline std::vector<std::string> referenceSplit(const std::string& text, const std::string& delimiters) {
    std::vector<std::string> pieces;
    std::string piece;
    for (char c : text) {
        if (delimiters.find(c) != std::string::npos) {
            if (!piece.empty()) pieces.push_back(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (!piece.empty()) pieces.push_back(piece);
    return pieces;
}

// The C library's decimal conversion, which skips the same white space and
// takes the same one sign; only the range differs.
inline bool referenceDecimal(const std::string& text, int32_t* value) {
    const char* start = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long long number = std::strtoll(start, &end, 10);
    if (end == start) return false;
    if (errno == ERANGE || number < INT32_MIN || number > INT32_MAX) return false;
    *value = static_cast<int32_t>(number);
    return true;
}

// What setParameters answers with a device open and the right sensor id.
inline int32_t referenceParametersResult(const char* parameters) {
    for (const std::string& pair : referenceSplit(parameters, "&")) {
        const std::vector<std::string> pieces = referenceSplit(pair, "=");
        int32_t value = 0;
        if (pieces.size() != 2 || !referenceDecimal(pieces[1], &value)) return CAP_ERR_INVALID_ARGUMENT;
        const std::string& name = pieces[0];
        bool accepted = false;
        if (name == "LFD" || name == "OVERRIDE_DEFAULT_LED") accepted = value == 0 || value == 1;
        else if (name == "LFD_LEVEL") accepted = value >= 1 && value <= 4;
        else if (name == "LFD_PARAM") accepted = value >= 1 && value <= 9;
        else if (name == "LED_GREEN" || name == "LED_RED") accepted = value >= 0 && value <= 255;
        if (!accepted) return CAP_ERR_INVALID_ARGUMENT;
    }
    return CAP_OK;
}

#endif
