// Synthetic fingerprint frames: a loop with its core and delta, a warped
// orientation field, uneven pressure and sensor noise, all drawn from a seed.
#ifndef EMULATOR_FINGERPRINTFRAME_H
#define EMULATOR_FINGERPRINTFRAME_H

#include <cstddef>
#include <cstdint>

namespace emu {

// The grey of bare glass, around which the sensor's grain varies.
const unsigned char kBackgroundGrey = 236;

// The splitmix64 step: well-spread bits from any 64-bit value, so that
// neighbouring seeds and pixels look unrelated. Inline because the
// degradations call it for every pixel.
inline uint64_t mixBits(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Writes the first `limit` bytes of a width x height 8-bit frame (row by row)
// into out. Allocates nothing; the same seed always gives the same frame.
void renderFingerprint(unsigned char* out, int32_t width, int32_t height, size_t limit, uint64_t seed);

}  // namespace emu

#endif
