// The quality figure against prints of known condition from the emulator's
// drawing code: it falls as each kind of damage to the ridges grows, names
// the feature the damage hurts, does not punish where the finger lies, gives
// 0 to anything without a finger, and is the same number for the same
// pixels on every platform.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

#include "Degradations.h"
#include "emulator/print/FingerprintFrame.h"
#include "PrintExamples.h"
#include "RankCorrelation.h"
#include "imaging/PngCodec.h"
#include "imaging/quality/Quality.h"

namespace {

using emu::TouchConditions;

const int kWidth = kPrintWidth;
const int kHeight = kPrintHeight;

std::vector<unsigned char> print(uint64_t seed, const TouchConditions& conditions) {
    return drawPrint(seed, conditions);
}

QualityAssessment assess(const std::vector<unsigned char>& pixels, int width = kWidth, int height = kHeight) {
    return assessPrint(pixels, width, height);
}

TEST(QualityFigure, FallsAsEachDamageToTheRidgesGrows) {
    for (const Degradation& d : degradations()) {
        if (!d.spoilsRidges) continue;
        std::vector<double> meanAtLevel(d.levels.size());
        for (int i = 0; i < kSeeds; ++i) {
            std::vector<double> level, figure;
            for (size_t l = 0; l < d.levels.size(); ++l) {
                int score = assessDamage(d, l, i).score;
                level.push_back(static_cast<double>(l));
                figure.push_back(score);
                meanAtLevel[l] += score;
            }
            EXPECT_LE(spearman(level, figure), -0.9) << d.key << ", seed " << i;
            EXPECT_GE(figure.front() - figure.back(), 20) << d.key << ", seed " << i;
        }
        for (size_t l = 1; l < meanAtLevel.size(); ++l)
            EXPECT_LT(meanAtLevel[l], meanAtLevel[l - 1]) << d.key << " at " << d.levels[l];
    }
}

// A sharp print scores as such wherever it lies and however it is turned:
// it loses only what leaves the frame, never more than its share of area.
TEST(QualityFigure, PlacementCostsOnlyTheAreaThatLeavesTheFrame) {
    for (const Degradation& d : degradations()) {
        if (d.spoilsRidges) continue;
        for (int i = 0; i < kSeeds; ++i) {
            QualityAssessment clean = assessDamage(d, 0, i);
            for (size_t l = 1; l < d.levels.size(); ++l) {
                QualityAssessment placed = assessDamage(d, l, i);
                EXPECT_LE(placed.score, clean.score + 5) << d.key << "=" << d.levels[l] << ", seed " << i;
                EXPECT_GE(placed.score, clean.score * placed.seen.ridgeBlocks / clean.seen.ridgeBlocks - 8)
                    << d.key << "=" << d.levels[l] << ", seed " << i;
                for (int f = 1; f < kQualityFeatureCount; ++f)
                    EXPECT_GE(placed.feature[f], 80) << d.key << "=" << d.levels[l] << ", seed " << i << ", "
                                                     << qualityFeatureName(static_cast<QualityFeature>(f));
            }
        }
    }
}

TEST(QualityFigure, TurnedAcrossTheSensorASharpPrintStillScoresSixty) {
    for (int i = 0; i < kSeeds; ++i)
        for (int rotation : {-90, 90}) {
            TouchConditions across;
            across.rotation = rotation;
            EXPECT_GE(assess(print(seedNumber(i), across)).score, 60) << "rotation " << rotation << ", seed " << i;
        }
}

// Contrast is the print's own: faint ridges that are clean beat dark ones
// that have run together.
TEST(QualityFigure, FaintCleanPrintOutscoresWetSmearedOne) {
    for (int i = 0; i < kSeeds; ++i) {
        TouchConditions faint, wet;
        faint.pressure = 25;
        wet.wetness = 75;
        EXPECT_GT(assess(print(seedNumber(i), faint)).score, assess(print(seedNumber(i), wet)).score + 20)
            << "seed " << i;
    }
}

TEST(QualityFigure, CleanPrintsScoreHighAndNameNothing) {
    for (int i = 0; i < kSeeds; ++i) {
        QualityAssessment clean = assess(print(seedNumber(i), TouchConditions()));
        EXPECT_GE(clean.score, 75) << "seed " << i;
        EXPECT_EQ("", weakQualityFeatures(clean)) << "seed " << i;
    }
}

TEST(QualityFigure, NamesTheFeatureEachDamageToTheRidgesPullsDown) {
    for (const Degradation& d : degradations()) {
        if (!d.spoilsRidges) continue;
        for (int i = 0; i < 4; ++i) {
            QualityAssessment poor = assessDamage(d, 3, i);
            std::string named = weakQualityFeatures(poor);
            EXPECT_NE(std::string::npos, named.find(qualityFeatureName(d.feature)))
                << d.key << ", seed " << i << ": " << named;
        }
    }
}

TEST(QualityFigure, NothingOnTheGlassScoresZero) {
    const size_t size = static_cast<size_t>(kWidth) * kHeight;
    TouchConditions lifted, untouched;
    lifted.area = 0;
    untouched.pressure = 0;
    struct Case {
        const char* what;
        std::vector<unsigned char> pixels;
        int width, height;
    };
    std::vector<unsigned char> clean = print(seedNumber(3), TouchConditions());
    const std::vector<Case> cases = {
        {"a fake finger's all-zero image", std::vector<unsigned char>(size, 0), kWidth, kHeight},
        {"bare glass", std::vector<unsigned char>(size, emu::kBackgroundGrey), kWidth, kHeight},
        {"white", std::vector<unsigned char>(size, 255), kWidth, kHeight},
        {"the sensor's grain without a finger", print(seedNumber(1), lifted), kWidth, kHeight},
        {"a touch without pressure", print(seedNumber(2), untouched), kWidth, kHeight},
        {"fewer pixels than the size says", std::vector<unsigned char>(clean.begin(), clean.end() - 1), kWidth,
         kHeight},
        {"too small to hold a print", std::vector<unsigned char>(clean.begin(), clean.begin() + 31 * 31), 31, 31},
    };
    for (const Case& c : cases) {
        QualityAssessment a = assess(c.pixels, c.width, c.height);
        EXPECT_EQ(0, a.score) << c.what;
    }
    EXPECT_EQ(0, assessQuality(kWidth, kHeight, nullptr, size).score);
    EXPECT_EQ(0, assessQuality(0, kHeight, clean.data(), clean.size()).score);
    EXPECT_EQ(0, assessQuality(-kWidth, -kHeight, clean.data(), clean.size()).score);
    // 65536 x 65537 pixels wrap a 32-bit size to 65536: the buffer still falls short.
    EXPECT_EQ(0, assessQuality(65536, 65537, clean.data(), clean.size()).score);
}

// A frame far larger than any sensor's, here 4 x 4 prints: the sums of the
// placement observations grow with the square of the size and must not wrap.
TEST(QualityFigure, LargeFrameIsReadLikeItsPrints) {
    const int tiles = 4;
    std::vector<unsigned char> one = print(seedNumber(2), TouchConditions());
    std::vector<unsigned char> large(one.size() * tiles * tiles);
    const size_t largeWidth = static_cast<size_t>(kWidth) * tiles;
    for (size_t y = 0; y < static_cast<size_t>(kHeight) * tiles; ++y)
        for (size_t x = 0; x < largeWidth; ++x) large[y * largeWidth + x] = one[(y % kHeight) * kWidth + x % kWidth];
    QualityAssessment tile = assess(one), whole = assess(large, kWidth * tiles, kHeight * tiles);
    EXPECT_GE(whole.score, tile.score - 5);
    EXPECT_LE(whole.score, 100);
    // The blocks where one print meets the next read a little differently.
    EXPECT_NEAR(tiles * tiles * tile.seen.ridgeBlocks, whole.seen.ridgeBlocks,
                tiles * tiles * tile.seen.ridgeBlocks / 20);
    EXPECT_LE(whole.seen.tilt < 0 ? -whole.seen.tilt : whole.seen.tilt, 5);
}

std::vector<unsigned char> readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The pictures of docs/quality/, brought back to full size, and the figures
// quality_gallery recorded for them on x86-64 Linux: every build must give
// exactly these, whatever its compiler makes of floating point.
TEST(QualityFigure, SamePixelsGiveTheSameFigureOnEveryPlatform) {
    struct Golden {
        const char* name;
        uint64_t pixels;
        int score;
        int feature[kQualityFeatureCount];
    };
    const Golden goldens[] = {
#include "QualityGoldens.inc"
    };
    ASSERT_EQ(sizeof kPrintExamples / sizeof kPrintExamples[0], sizeof goldens / sizeof goldens[0]);
    for (const Golden& g : goldens) {
        std::string path = std::string(ZOCAP_QUALITY_PICTURES) + "/" + g.name + ".png";
        GreyImage half;
        std::string error;
        ASSERT_TRUE(decodeGreyPng(readFile(path), half, error)) << path << ": " << error;
        ASSERT_EQ(g.pixels, fingerprintOf(half.pixels)) << path << " is not the picture the figures were recorded for";
        std::vector<unsigned char> print = doubleSize(half.pixels, half.width, half.height);
        QualityAssessment a = assess(print, 2 * half.width, 2 * half.height);
        EXPECT_EQ(g.score, a.score) << g.name;
        for (int f = 0; f < kQualityFeatureCount; ++f)
            EXPECT_EQ(g.feature[f], a.feature[f])
                << g.name << ", " << qualityFeatureName(static_cast<QualityFeature>(f));
    }
}

}  // namespace
