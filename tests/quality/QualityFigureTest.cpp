// The quality figure against prints of known condition from the emulator's
// drawing code: it falls as each kind of damage grows, names the feature
// the damage hurts, gives 0 to anything without a finger, and is the same
// number for the same pixels on every platform.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

#include "emulator/print/FingerprintFrame.h"
#include "emulator/print/PrintDegradation.h"
#include "PrintExamples.h"
#include "RankCorrelation.h"
#include "imaging/PngCodec.h"
#include "imaging/quality/Quality.h"

namespace {

using emu::TouchConditions;

const int kWidth = 320;
const int kHeight = 480;

std::vector<unsigned char> print(uint64_t seed, const TouchConditions& conditions) {
    std::vector<unsigned char> pixels(static_cast<size_t>(kWidth) * kHeight);
    emu::renderTouch(pixels.data(), kWidth, kHeight, pixels.size(), seed, conditions);
    return pixels;
}

QualityAssessment assess(const std::vector<unsigned char>& pixels, int width = kWidth, int height = kHeight) {
    return assessQuality(width, height, pixels.data(), pixels.size());
}

// One kind of damage at growing levels, the first level none at all.
struct Degradation {
    const char* key;
    std::vector<int> levels;
    std::function<void(TouchConditions&, int level, uint64_t seed)> apply;
    // The feature it must be seen to pull down.
    QualityFeature feature;
};

const std::vector<Degradation>& degradations() {
    using F = QualityFeature;
    static const std::vector<Degradation> table = {
        {"dryness", {0, 25, 50, 75, 100}, [](TouchConditions& c, int v, uint64_t) { c.dryness = v; }, F::RidgeClarity},
        {"wetness", {0, 25, 50, 75, 100}, [](TouchConditions& c, int v, uint64_t) { c.wetness = v; },
         F::RidgeFrequency},
        {"pressure", {100, 75, 50, 25, 10}, [](TouchConditions& c, int v, uint64_t) { c.pressure = v; }, F::Contrast},
        {"area", {100, 80, 60, 40, 20}, [](TouchConditions& c, int v, uint64_t) { c.area = v; }, F::ForegroundArea},
        // Either way round, and off centre in every direction.
        {"rotation", {0, 20, 40, 60, 90},
         [](TouchConditions& c, int v, uint64_t s) { c.rotation = s % 2 ? -v : v; }, F::Placement},
        {"offset", {0, 30, 60, 90, 120},
         [](TouchConditions& c, int v, uint64_t s) {
             c.offsetX = s % 2 ? -v : v;
             c.offsetY = s % 4 < 2 ? -v : v;
         },
         F::Placement},
        {"blur", {0, 6, 12, 20, 30}, [](TouchConditions& c, int v, uint64_t) { c.blur = v; }, F::Contrast},
        {"noise", {0, 15, 30, 50, 80}, [](TouchConditions& c, int v, uint64_t) { c.noise = v; }, F::RidgeClarity},
    };
    return table;
}

const int kSeeds = 16;

uint64_t seedNumber(int i) { return static_cast<uint64_t>(i) * 0x9E3779B97F4A7C15ull + 1; }

TEST(QualityFigure, FallsAsEachDegradationGrows) {
    for (const Degradation& d : degradations()) {
        std::vector<double> meanAtLevel(d.levels.size());
        for (int i = 0; i < kSeeds; ++i) {
            std::vector<double> level, figure;
            for (size_t l = 0; l < d.levels.size(); ++l) {
                TouchConditions conditions;
                d.apply(conditions, d.levels[l], static_cast<uint64_t>(i));
                int score = assess(print(seedNumber(i), conditions)).score;
                level.push_back(static_cast<double>(l));
                figure.push_back(score);
                meanAtLevel[l] += score;
            }
            EXPECT_LE(spearman(level, figure), -0.9) << d.key << ", seed " << i;
            EXPECT_GE(figure.front() - figure.back(), 40) << d.key << ", seed " << i;
        }
        for (size_t l = 1; l < meanAtLevel.size(); ++l)
            EXPECT_LT(meanAtLevel[l], meanAtLevel[l - 1]) << d.key << " at " << d.levels[l];
    }
}

TEST(QualityFigure, CleanPrintsScoreHighAndNameNothing) {
    for (int i = 0; i < kSeeds; ++i) {
        QualityAssessment clean = assess(print(seedNumber(i), TouchConditions()));
        EXPECT_GE(clean.score, 75) << "seed " << i;
        EXPECT_EQ("", weakQualityFeatures(clean)) << "seed " << i;
    }
}

TEST(QualityFigure, NamesTheFeatureEachDegradationPullsDown) {
    for (const Degradation& d : degradations())
        for (int i = 0; i < 4; ++i) {
            TouchConditions conditions;
            d.apply(conditions, d.levels[3], static_cast<uint64_t>(i));
            QualityAssessment poor = assess(print(seedNumber(i), conditions));
            std::string named = weakQualityFeatures(poor);
            EXPECT_NE(std::string::npos, named.find(qualityFeatureName(d.feature)))
                << d.key << ", seed " << i << ": " << named;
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
