// One print for each kind of damage, as a scenario's "finger on" keys: the
// pictures in docs/quality/ and the figures every platform must agree on.
#ifndef TESTS_QUALITY_PRINTEXAMPLES_H
#define TESTS_QUALITY_PRINTEXAMPLES_H

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "emulator/print/TouchConditions.h"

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

// Twice the width and height, each new pixel a 1:3 blend of its two nearest
// along each axis: a print again from a half-size picture, in integers only.
inline std::vector<unsigned char> doubleSize(const std::vector<unsigned char>& half, int width, int height) {
    auto at = [&](int x, int y) {
        x = x < 0 ? 0 : x >= width ? width - 1 : x;
        y = y < 0 ? 0 : y >= height ? height - 1 : y;
        return static_cast<int>(half[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]);
    };
    std::vector<unsigned char> full(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    for (int y = 0; y < 2 * height; ++y)
        for (int x = 0; x < 2 * width; ++x) {
            int nx = x % 2 ? x / 2 + 1 : x / 2 - 1, ny = y % 2 ? y / 2 + 1 : y / 2 - 1;
            int sum = 9 * at(x / 2, y / 2) + 3 * at(nx, y / 2) + 3 * at(x / 2, ny) + at(nx, ny);
            full[static_cast<size_t>(y) * static_cast<size_t>(2 * width) + static_cast<size_t>(x)] =
                static_cast<unsigned char>((sum + 8) / 16);
        }
    return full;
}

// FNV-1a, to show that a platform drew the same pixels before comparing figures.
inline uint64_t fingerprintOf(const std::vector<unsigned char>& pixels) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char p : pixels) h = (h ^ p) * 0x100000001b3ull;
    return h;
}

#endif
