#include "emulator/print/TouchConditions.h"

#include <cerrno>
#include <cstdlib>

#include "text/Integer.h"

namespace emu {
namespace {

struct RangedKey {
    const char* name;
    int TouchConditions::*field;
    int low, high;
};

const RangedKey kRangedKeys[] = {
    {"dryness", &TouchConditions::dryness, 0, 100},      {"wetness", &TouchConditions::wetness, 0, 100},
    {"pressure", &TouchConditions::pressure, 0, 100},    {"area", &TouchConditions::area, 0, 100},
    {"rotation", &TouchConditions::rotation, -180, 180}, {"blur", &TouchConditions::blur, 0, 60},
    {"noise", &TouchConditions::noise, 0, 100},
};

const int kLargestOffset = 4096;

bool readOffset(const std::string& value, TouchConditions& c) {
    size_t comma = value.find(',');
    long long x = 0, y = 0;
    if (comma == std::string::npos || !readInteger(value.substr(0, comma), -kLargestOffset, kLargestOffset, x) ||
        !readInteger(value.substr(comma + 1), -kLargestOffset, kLargestOffset, y))
        return false;
    c.offsetX = static_cast<int>(x);
    c.offsetY = static_cast<int>(y);
    return true;
}

// Any 64-bit value, written in decimal.
bool readUnsigned64(const std::string& value, bool& given, uint64_t& out) {
    errno = 0;
    char* end = nullptr;
    unsigned long long n = std::strtoull(value.c_str(), &end, 10);
    if (value.empty() || value[0] == '-' || errno != 0 || *end != '\0') return false;
    given = true;
    out = n;
    return true;
}

bool applyKey(const std::string& key, const std::string& value, TouchConditions& c) {
    long long n = 0;
    if (key == "seed") return readUnsigned64(value, c.seedGiven, c.seed);
    if (key == "finger") return readUnsigned64(value, c.fingerGiven, c.finger);
    if (key == "impression") return readUnsigned64(value, c.impressionGiven, c.impression);
    if (key == "class") return (c.classGiven = parsePatternClass(value, c.patternClass));
    if (key == "offset") return readOffset(value, c);
    for (const RangedKey& ranged : kRangedKeys)
        if (key == ranged.name) {
            if (!readInteger(value, ranged.low, ranged.high, n)) return false;
            c.*ranged.field = static_cast<int>(n);
            return true;
        }
    return false;
}

}  // namespace

bool TouchConditions::degraded() const {
    return dryness != 0 || wetness != 0 || pressure != 100 || offsetX != 0 || offsetY != 0 || area != 100 ||
           rotation != 0 || blur != 0 || noise != 0;
}

bool parseTouchConditions(const std::vector<std::string>& words, size_t first, TouchConditions& conditions,
                          std::string& why) {
    for (size_t i = first; i < words.size(); ++i) {
        size_t equals = words[i].find('=');
        if (equals == std::string::npos ||
            !applyKey(words[i].substr(0, equals), words[i].substr(equals + 1), conditions)) {
            why = "bad touch setting '" + words[i] + "'";
            return false;
        }
    }
    if (conditions.seedGiven && (conditions.fingerGiven || conditions.impressionGiven || conditions.classGiven)) {
        why = "a seed draws its own finger: give seed or finger, impression and class";
        return false;
    }
    return true;
}

}  // namespace emu
