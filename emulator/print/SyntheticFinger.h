// Fingers with identities: a finger's pattern class, singular points,
// orientation and ridge-frequency fields and its master ridge pattern, all
// drawn from one identity number, so that two identities differ as two
// people's fingers do while every touch of one finger shares its minutiae.
#ifndef EMULATOR_SYNTHETICFINGER_H
#define EMULATOR_SYNTHETICFINGER_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace emu {

enum class PatternClass { kArch, kTentedArch, kLeftLoop, kRightLoop, kWhorl };

// "arch", "tented-arch", "left-loop", "right-loop", "whorl".
const char* patternClassName(PatternClass patternClass);
bool parsePatternClass(const std::string& name, PatternClass& patternClass);

// The class an identity has when none is chosen, in the natural frequencies
// of the classes.
PatternClass naturalPatternClass(uint64_t identity);

struct SingularPoint {
    int x, y;   // pixels from the finger's centre, y towards the base of the finger
    bool core;  // a core, or a delta
};

// The skin's ridge pattern laid out flat, sampled every kStep pixels at
// 500 ppi; ridge values run from -kRidgeRange (valley) to kRidgeRange (ridge).
struct SyntheticFinger {
    static const int kStep = 2;
    static const int kColumns = 200;  // 400 pixels across
    static const int kRows = 280;     // 560 pixels along the finger
    static const int kRidgeRange = 1024;

    uint64_t identity = 0;
    PatternClass patternClass = PatternClass::kArch;
    std::vector<SingularPoint> singularPoints;
    std::vector<int16_t> ridge;   // kColumns x kRows, row by row
    std::vector<uint8_t> period;  // ridge period there, in tenths of a pixel

    int ridgeAt(int column, int row) const { return ridge[static_cast<size_t>(row) * kColumns + column]; }
};

// Draws the finger. Pure: the same arguments give the same finger on every
// platform, bit for bit.
SyntheticFinger drawSyntheticFinger(uint64_t identity, PatternClass patternClass);

// The finger of an identity, drawn once and kept for the next touches; safe
// from any thread.
std::shared_ptr<const SyntheticFinger> cachedSyntheticFinger(uint64_t identity, PatternClass patternClass);

}  // namespace emu

#endif
