// How one touch lies on the glass: the finger drawn, the state of its skin,
// how it is pressed and placed, and what the sensor adds. Defaults give the
// clean print of the finger; scenario keys of "finger on" change them.
#ifndef EMULATOR_TOUCHCONDITIONS_H
#define EMULATOR_TOUCHCONDITIONS_H

#include <cstdint>
#include <string>
#include <vector>

#include "emulator/print/SyntheticFinger.h"

namespace emu {

struct TouchConditions {
    bool seedGiven = false;
    uint64_t seed = 0;  // the finger and every random detail of the touch, in the older drawing
    bool fingerGiven = false;
    uint64_t finger = 0;  // a synthetic finger's identity
    bool impressionGiven = false;
    uint64_t impression = 0;  // which touch of that finger: placement, distortion, skin
    bool classGiven = false;
    PatternClass patternClass = PatternClass::kArch;  // instead of the finger's natural class
    int dryness = 0;                                  // 0 to 100: share of ridge broken up
    int wetness = 0;                                  // 0 to 100: valleys filled, ridges merged
    int pressure = 100;                               // 0 to 100: percent of a firm touch's contrast
    int offsetX = 0;                                  // pixels the finger lies right of the centre
    int offsetY = 0;                                  // ... and below it
    int area = 100;                                   // 0 to 100: percent of the finger in contact
    int rotation = 0;                                 // degrees, clockwise, -180 to 180
    int blur = 0;                                     // 0 to 60: pixels the finger slid during the frame
    int noise = 0;                                    // 0 to 100: sensor noise, standard deviation in grey levels

    // True when the print differs from the clean one in more than its seed.
    bool degraded() const;
};

// Reads "key=value" words words[first ...] into conditions; false with the
// reason on the first bad one.
bool parseTouchConditions(const std::vector<std::string>& words, size_t first, TouchConditions& conditions,
                          std::string& why);

}  // namespace emu

#endif
