// One print for each kind of damage, as a scenario's "finger on" keys: the
// pictures in docs/quality/ and the figures every platform must agree on.
#ifndef TESTS_QUALITY_PRINTEXAMPLES_H
#define TESTS_QUALITY_PRINTEXAMPLES_H

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "TouchConditions.h"

struct PrintExample {
    const char* name;
    const char* keys;
};

const PrintExample kPrintExamples[] = {
    {"clean", "seed=7"},
    {"dryness", "seed=7 dryness=60"},
    {"wetness", "seed=7 wetness=60"},
    {"pressure", "seed=7 pressure=35"},
    {"offset", "seed=7 offset=70,110"},
    {"area", "seed=7 area=55"},
    {"rotation", "seed=7 rotation=40"},
    {"blur", "seed=7 blur=14"},
    {"noise", "seed=7 noise=35"},
};

inline bool exampleConditions(const PrintExample& example, emu::TouchConditions& conditions) {
    std::istringstream words(example.keys);
    std::vector<std::string> keys;
    for (std::string word; words >> word;) keys.push_back(word);
    std::string why;
    return emu::parseTouchConditions(keys, 0, conditions, why);
}

// FNV-1a, to show that a platform drew the same pixels before comparing figures.
inline uint64_t fingerprintOf(const std::vector<unsigned char>& pixels) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char p : pixels) h = (h ^ p) * 0x100000001b3ull;
    return h;
}

#endif
