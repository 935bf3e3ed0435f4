// Synthetic fingerprint frames: a loop with its core and delta, a warped
// orientation field, uneven pressure and sensor noise, all drawn from a seed.
#ifndef EMULATOR_FINGERPRINTFRAME_H
#define EMULATOR_FINGERPRINTFRAME_H

#include <cstddef>
#include <cstdint>

namespace emu {

// The grey of bare glass, around which the sensor's grain varies.
const unsigned char kBackgroundGrey = 236;

// Writes the first `limit` bytes of a width x height 8-bit frame (row by row)
// into out. Allocates nothing; the same seed always gives the same frame.
void renderFingerprint(unsigned char* out, int32_t width, int32_t height, size_t limit, uint64_t seed);

}  // namespace emu

#endif
