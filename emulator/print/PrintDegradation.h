// What a poor touch does to a clean print: dry or wet skin, a light press,
// a finger placed off centre, partly, turned or sliding, and sensor noise.
#ifndef EMULATOR_PRINTDEGRADATION_H
#define EMULATOR_PRINTDEGRADATION_H

#include <cstddef>
#include <cstdint>

#include "emulator/print/TouchConditions.h"

namespace emu {

// Changes a whole width x height frame in place as the conditions say; the
// seed draws every random detail, so the same arguments give the same
// pixels. No pixel becomes 0: an all-zero frame means a fake finger.
void degradePrint(unsigned char* frame, int32_t width, int32_t height, const TouchConditions& conditions,
                  uint64_t seed);

// The touch the conditions name, as they change it: the impression of a
// synthetic finger when they give one, else renderFingerprint's frame of the
// seed.
void renderTouch(unsigned char* out, int32_t width, int32_t height, size_t limit, uint64_t seed,
                 const TouchConditions& conditions);

}  // namespace emu

#endif
