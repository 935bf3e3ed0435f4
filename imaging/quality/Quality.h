// A quality figure for one fingerprint image, 0 (unusable) to 100: how much
// a matcher can read in it. It is built from what the ridges themselves
// show (how clearly they separate, how surely their flow has one direction,
// whether their spacing is a finger's, their contrast against the print's
// own grey range, how far they stand above the sensor's noise) and from how
// much of the finger is readable. Where the print lies on the glass and how
// it is turned do not lower it; they are recorded here for the prompts
// (imaging/quality/Prompt.h). docs/QUALITY.md explains it.
//
// Only integer arithmetic is used, so the same pixels give the same figure
// on every compiler, architecture and floating-point mode.
#ifndef IMAGING_QUALITY_H
#define IMAGING_QUALITY_H

#include <cstddef>
#include <string>

enum class QualityFeature { UsableArea, OrientationCertainty, RidgeClarity, RidgeFrequency, Contrast, RidgeStrength };
const int kQualityFeatureCount = 6;

// What the image shows of the touch beyond the figure: where the print lies,
// how it is turned and what the skin did. Percentages are whole numbers.
struct PrintObservations {
    // Every pixel is 0: the scanner library's verdict on a fake finger.
    bool allZero = false;
    // Blocks of 16 x 16 pixels that hold readable ridges, and the frame's.
    int ridgeBlocks = 0, frameBlocks = 0;
    // Blocks where the finger touches, with ridges to read or without.
    int contactBlocks = 0;
    // The centre of the ridges against the frame's, in percent of half the
    // frame's width and height: + is right of and below the centre.
    int offsetX = 0, offsetY = 0;
    // The ridges run off the frame at its left, top, right and bottom edge,
    // and bare glass lies along it: percent of each edge's blocks.
    int ridgesAtEdge[4] = {}, glassAtEdge[4] = {};
    // Degrees the print's long axis leans from the frame's height, -90 to
    // 90, + clockwise (top to the right); how long the print is against its
    // width, in percent above round (0: round or too little to say).
    int tilt = 0, elongation = 0;
    // The ridge contrast of the ridge direction where it is weakest against
    // where it is strongest, in percent: low when the finger slid across
    // the glass and smeared the ridges that lie across its path.
    int smear = 100;
    // Of the blocks where the finger touches: percent dark and without
    // separate ridges (valleys filled), and percent with ridges in pieces.
    int filledBlocks = 0, brokenBlocks = 0;
    // Percent of the ridge period that is ridge rather than valley.
    int ridgeShare = 50;
    // The median ridge amplitude, in grey levels.
    int ridgeAmplitude = 0;
};

struct QualityReport {
    // 0 to 100.
    int score = 0;
    // Each feature 0 to 100, 100 meaning it takes nothing off the figure.
    int feature[kQualityFeatureCount] = {};
    PrintObservations seen;

    int operator[](QualityFeature f) const { return feature[static_cast<int>(f)]; }
};
// The name the tool and the tests knew first.
using QualityAssessment = QualityReport;

// Assesses a width x height 8-bit grey image at 500 ppi, row after row from
// the top, in pixels[0 .. width * height). Anything without a finger on it
// (blank, all zero, too small, or fewer bytes than the size says) scores 0.
QualityReport assessQuality(int width, int height, const unsigned char* pixels, std::size_t size);

// "usable area", "orientation certainty", ...
const char* qualityFeatureName(QualityFeature feature);

// The features that pulled the figure down, weakest first, as
// "ridge clarity 31, contrast 48"; empty when none did.
std::string weakQualityFeatures(const QualityReport& report);

#endif
