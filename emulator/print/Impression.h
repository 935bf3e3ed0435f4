// One touch of a synthetic finger on the glass: where and how it lies, how
// the skin is stretched and how much of it touches, all drawn from the
// finger and the impression's number, so every run gives the same image.
#ifndef EMULATOR_IMPRESSION_H
#define EMULATOR_IMPRESSION_H

#include <cstddef>
#include <cstdint>

#include "emulator/print/SyntheticFinger.h"

namespace emu {

struct ImpressionPose {
    double offsetX, offsetY;  // pixels the finger's centre lies right of and below the frame's
    double rotation;          // radians, clockwise
    double contact;           // 0.7 to 1: share of the full contact ellipse's area
    double radiusX, radiusY;  // pixels: the full contact ellipse of this finger, pressed this way
    double dragX, dragY;      // pixels the skin at the contact's edge is pulled by friction
    double twist;             // radians the edge turns against the centre
    double pressure;          // 0.86 to 1: a firm touch's contrast at 1
    double moisture;          // -1 dry to 1 wet; ridges narrower or wider
    uint64_t grainSeed;
};

// The default variation between touches: up to 40 pixels each way, 15
// degrees either way, 70 to 100 % of the contact.
ImpressionPose drawImpressionPose(uint64_t identity, uint64_t impression);

// Writes the first `limit` bytes of a width x height 8-bit frame, row by row.
void renderImpression(unsigned char* out, int32_t width, int32_t height, size_t limit, const SyntheticFinger& finger,
                      const ImpressionPose& pose);

}  // namespace emu

#endif
