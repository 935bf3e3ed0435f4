// A quality figure for one fingerprint image, 0 (unusable) to 100, built from
// features that describe how well a matcher can read the ridges: how much of
// the sensor the finger covers and where, how clearly the ridge flow has one
// direction, how cleanly ridges and valleys separate, whether the ridge
// spacing is that of a finger, and the contrast. docs/QUALITY.md explains it.
//
// Only integer arithmetic is used, so the same pixels give the same figure
// on every compiler, architecture and floating-point mode.
#ifndef IMAGING_QUALITY_H
#define IMAGING_QUALITY_H

#include <cstddef>
#include <string>

enum class QualityFeature {
    ForegroundArea,
    Placement,
    OrientationCertainty,
    RidgeClarity,
    RidgeFrequency,
    Contrast
};
const int kQualityFeatureCount = 6;

struct QualityAssessment {
    // 0 to 100.
    int score = 0;
    // Each feature 0 to 100, 100 meaning it takes nothing off the figure.
    int feature[kQualityFeatureCount] = {};

    int operator[](QualityFeature f) const { return feature[static_cast<int>(f)]; }
};

// Assesses a width x height 8-bit grey image at 500 ppi, row after row from
// the top, in pixels[0 .. width * height). Anything without a finger on it
// (blank, all zero, too small, or fewer bytes than the size says) scores 0.
QualityAssessment assessQuality(int width, int height, const unsigned char* pixels, std::size_t size);

// "foreground area", "placement", "orientation certainty", ...
const char* qualityFeatureName(QualityFeature feature);

// The features that pulled the figure down, weakest first, as
// "ridge clarity 31, contrast 48"; empty when none did.
std::string weakQualityFeatures(const QualityAssessment& assessment);

#endif
