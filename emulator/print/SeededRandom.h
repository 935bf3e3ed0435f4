// The draws every print is made of: a splitmix64 sequence from a seed, so
// that a seed, a finger or an impression gives the same print on every run
// and platform.
#ifndef EMULATOR_SEEDEDRANDOM_H
#define EMULATOR_SEEDEDRANDOM_H

#include <cstdint>

#include "emulator/print/FingerprintFrame.h"

namespace emu {

class SeededRandom {
public:
    explicit SeededRandom(uint64_t seed) : state_(seed) {}
    // Each draw advances the state by the step mixBits adds, as splitmix64 does.
    uint64_t next() {
        const uint64_t value = mixBits(state_);
        state_ += 0x9E3779B97F4A7C15ull;
        return value;
    }
    // From low up to, not including, high, in steps of 2^-53 of the range.
    double uniform(double low, double high) {
        return low + (high - low) * static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0);
    }
    bool coin() { return (next() >> 63) != 0; }
    uint32_t word() { return static_cast<uint32_t>(next() >> 32); }

private:
    uint64_t state_;
};

}  // namespace emu

#endif
