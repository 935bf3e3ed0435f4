// Each kind of damage the emulator draws, at growing levels on prints of
// many fingers: what the quality figure and the prompts are tried on.
#ifndef TESTS_QUALITY_DEGRADATIONS_H
#define TESTS_QUALITY_DEGRADATIONS_H

#include <cstdint>
#include <functional>
#include <vector>

#include "emulator/print/PrintDegradation.h"
#include "imaging/quality/Prompt.h"
#include "imaging/quality/Quality.h"

const int kPrintWidth = 320;
const int kPrintHeight = 480;

inline std::vector<unsigned char> drawPrint(uint64_t seed, const emu::TouchConditions& conditions) {
    std::vector<unsigned char> pixels(static_cast<size_t>(kPrintWidth) * kPrintHeight);
    emu::renderTouch(pixels.data(), kPrintWidth, kPrintHeight, pixels.size(), seed, conditions);
    return pixels;
}

inline QualityReport assessPrint(const std::vector<unsigned char>& pixels, int width = kPrintWidth,
                                 int height = kPrintHeight) {
    return assessQuality(width, height, pixels.data(), pixels.size());
}

// One kind of damage at growing levels, the first level none at all.
struct Degradation {
    const char* key;
    std::vector<int> levels;
    std::function<void(emu::TouchConditions&, int level, uint64_t seed)> apply;
    // Whether it spoils the ridges; the others only move the finger.
    bool spoilsRidges;
    // The feature it must be seen to pull down (when it spoils the ridges).
    QualityFeature feature;
    // The prompt its two strongest levels give.
    PromptKind prompt;
};

inline const std::vector<Degradation>& degradations() {
    using F = QualityFeature;
    using P = PromptKind;
    using emu::TouchConditions;
    static const std::vector<Degradation> table = {
        {"dryness",
         {0, 25, 50, 75, 100},
         [](TouchConditions& c, int v, uint64_t) { c.dryness = v; },
         true,
         F::RidgeClarity,
         P::MoistenFinger},
        {"wetness",
         {0, 25, 50, 75, 100},
         [](TouchConditions& c, int v, uint64_t) { c.wetness = v; },
         true,
         F::Contrast,
         P::DryFinger},
        {"pressure",
         {100, 75, 50, 25, 10},
         [](TouchConditions& c, int v, uint64_t) { c.pressure = v; },
         true,
         F::RidgeStrength,
         P::PressFirmer},
        {"area",
         {100, 80, 60, 40, 20},
         [](TouchConditions& c, int v, uint64_t) { c.area = v; },
         true,
         F::UsableArea,
         P::LiftAndPlaceAgain},
        // Either way round, and off centre in every direction.
        {"rotation",
         {0, 20, 40, 60, 90},
         [](TouchConditions& c, int v, uint64_t s) { c.rotation = s % 2 ? -v : v; },
         false,
         F::UsableArea,
         P::Straighten},
        {"offset",
         {0, 30, 60, 90, 120},
         [](TouchConditions& c, int v, uint64_t s) {
             c.offsetX = s % 2 ? -v : v;
             c.offsetY = s % 4 < 2 ? -v : v;
         },
         false,
         F::UsableArea,
         P::CentreFinger},
        {"blur",
         {0, 6, 12, 20, 30},
         [](TouchConditions& c, int v, uint64_t) { c.blur = v; },
         true,
         F::Contrast,
         P::HoldStill},
        {"noise",
         {0, 15, 30, 50, 80},
         [](TouchConditions& c, int v, uint64_t) { c.noise = v; },
         true,
         F::RidgeClarity,
         P::LiftAndPlaceAgain},
    };
    return table;
}

const int kSeeds = 16;

inline uint64_t seedNumber(int i) { return static_cast<uint64_t>(i) * 0x9E3779B97F4A7C15ull + 1; }

inline QualityReport assessDamage(const Degradation& d, size_t level, int seedIndex) {
    emu::TouchConditions conditions;
    d.apply(conditions, d.levels[level], static_cast<uint64_t>(seedIndex));
    return assessPrint(drawPrint(seedNumber(seedIndex), conditions));
}

#endif
