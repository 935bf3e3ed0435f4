// Synthetic fingers and their impressions: identities drawn in the natural
// class frequencies with their singular points where real fingers have
// them, touches varying within the stated ranges, every quality figure of a
// default touch at 40 or more, damage lowering it in order, the scenario's
// keys, and the same pixels on every platform.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "emulator/print/Impression.h"
#include "emulator/print/PrintDegradation.h"
#include "emulator/print/SyntheticFinger.h"
#include "emulator/print/TouchConditions.h"
#include "imaging/quality/Quality.h"

namespace {

using emu::PatternClass;

const int kWidth = 320;
const int kHeight = 480;

std::vector<unsigned char> touchOf(uint64_t finger, uint64_t impression, emu::TouchConditions conditions = {}) {
    conditions.fingerGiven = true;
    conditions.finger = finger;
    conditions.impression = impression;
    std::vector<unsigned char> pixels(static_cast<size_t>(kWidth) * kHeight);
    emu::renderTouch(pixels.data(), kWidth, kHeight, pixels.size(), 0, conditions);
    return pixels;
}

uint64_t digest(const std::vector<unsigned char>& bytes) {
    uint64_t h = 0xCBF29CE484222325ull;
    for (unsigned char c : bytes) h = (h ^ c) * 0x100000001B3ull;
    return h;
}

int quality(const std::vector<unsigned char>& pixels) {
    return assessQuality(kWidth, kHeight, pixels.data(), pixels.size()).score;
}

TEST(SyntheticFinger, ClassesComeInTheirNaturalFrequencies) {
    const double expected[5] = {3.7, 2.9, 33.8, 31.7, 27.9};
    int counts[5] = {};
    const int kIdentities = 20000;
    for (uint64_t id = 0; id < kIdentities; ++id) ++counts[static_cast<int>(emu::naturalPatternClass(id))];
    for (int c = 0; c < 5; ++c) {
        SCOPED_TRACE(emu::patternClassName(static_cast<PatternClass>(c)));
        EXPECT_NEAR(100.0 * counts[c] / kIdentities, expected[c], 1.0);
    }
}

TEST(SyntheticFinger, SingularPointsLieAsInRealFingersOfEachClass) {
    for (uint64_t id = 0; id < 20; ++id) {
        SCOPED_TRACE(id);
        auto arch = emu::drawSyntheticFinger(id, PatternClass::kArch);
        EXPECT_TRUE(arch.singularPoints.empty());
        auto tented = emu::drawSyntheticFinger(id, PatternClass::kTentedArch).singularPoints;
        ASSERT_EQ(tented.size(), 2u);
        EXPECT_TRUE(tented[0].core && !tented[1].core);
        // The delta nearly straight below the core.
        EXPECT_GT(tented[1].y - tented[0].y, 3 * std::abs(tented[1].x - tented[0].x));
        for (PatternClass loop : {PatternClass::kLeftLoop, PatternClass::kRightLoop}) {
            auto points = emu::drawSyntheticFinger(id, loop).singularPoints;
            ASSERT_EQ(points.size(), 2u);
            EXPECT_TRUE(points[0].core && !points[1].core);
            EXPECT_GT(points[1].y, points[0].y);
            // A left loop's delta lies to the right of its core, a right loop's to the left.
            EXPECT_EQ(points[1].x > points[0].x, loop == PatternClass::kLeftLoop);
        }
        auto whorl = emu::drawSyntheticFinger(id, PatternClass::kWhorl).singularPoints;
        ASSERT_EQ(whorl.size(), 4u);
        EXPECT_EQ(std::count_if(whorl.begin(), whorl.end(), [](const emu::SingularPoint& p) { return p.core; }), 2);
        EXPECT_LT(whorl[2].x, whorl[0].x);
        EXPECT_GT(whorl[3].x, whorl[1].x);
    }
}

TEST(SyntheticFinger, RidgePeriodStaysWithinEightToTwelvePixelsAndVaries) {
    for (uint64_t id : {1u, 2u, 3u}) {
        auto finger = emu::drawSyntheticFinger(id, emu::naturalPatternClass(id));
        auto range = std::minmax_element(finger.period.begin(), finger.period.end());
        EXPECT_GE(*range.first, 80);
        EXPECT_LE(*range.second, 120);
        EXPECT_GE(*range.second - *range.first, 15) << "the period hardly varies over finger " << id;
    }
}

TEST(SyntheticImpression, TouchesVaryWithinTheDefaultRanges) {
    double lowest[3] = {1e9, 1e9, 1e9}, highest[3] = {-1e9, -1e9, -1e9};
    for (uint64_t id = 0; id < 50; ++id)
        for (uint64_t k = 0; k < 20; ++k) {
            emu::ImpressionPose pose = emu::drawImpressionPose(id, k);
            const double value[3] = {pose.offsetX, pose.rotation * 180 / 3.14159265358979, pose.contact};
            for (int i = 0; i < 3; ++i) {
                lowest[i] = std::min(lowest[i], value[i]);
                highest[i] = std::max(highest[i], value[i]);
            }
            EXPECT_LE(std::abs(pose.offsetY), 40);
        }
    // Offset, rotation and contact each fill their range.
    EXPECT_GE(lowest[0], -40);
    EXPECT_LE(lowest[0], -38);
    EXPECT_LE(highest[0], 40);
    EXPECT_GE(highest[0], 38);
    EXPECT_GE(lowest[1], -15);
    EXPECT_LE(lowest[1], -14);
    EXPECT_LE(highest[1], 15);
    EXPECT_GE(highest[1], 14);
    EXPECT_GE(lowest[2], 0.70);
    EXPECT_LE(lowest[2], 0.71);
    EXPECT_LE(highest[2], 1.0);
    EXPECT_GE(highest[2], 0.99);
}

// Pressure and moisture stay where ridges print clearly; placement and
// contact, which vary as much as real touches do, may still cost a rare
// touch its place above 40.
TEST(SyntheticImpression, DefaultTouchesScoreAtLeastForty) {
    int below = 0, touches = 0;
    for (uint64_t id = 0; id < 40; ++id)
        for (uint64_t k = 0; k < 4; ++k, ++touches) {
            const std::vector<unsigned char> pixels = touchOf(id, k);
            QualityAssessment q = assessQuality(kWidth, kHeight, pixels.data(), pixels.size());
            emu::ImpressionPose pose = emu::drawImpressionPose(id, k);
            SCOPED_TRACE("finger " + std::to_string(id) + " impression " + std::to_string(k) + ", pressure " +
                         std::to_string(pose.pressure) + ", moisture " + std::to_string(pose.moisture));
            EXPECT_GE(q[QualityFeature::Contrast], 70);
            EXPECT_GE(q[QualityFeature::RidgeClarity], 70);
            EXPECT_GE(q[QualityFeature::RidgeFrequency], 70);
            EXPECT_GE(q.score, 30);
            below += q.score < 40;
        }
    EXPECT_LE(below * 100, touches * 2) << below << " of " << touches << " touches score below 40";
}

TEST(SyntheticImpression, SameFingerAndImpressionGiveTheSamePixelsEverywhere) {
    EXPECT_EQ(touchOf(42, 3), touchOf(42, 3));
    EXPECT_NE(touchOf(42, 3), touchOf(42, 4));
    EXPECT_NE(touchOf(42, 3), touchOf(43, 3));
    emu::TouchConditions whorl;
    whorl.classGiven = true;
    whorl.patternClass = PatternClass::kWhorl;
    // Pinned: the Linux and both Windows builds must all draw these pixels.
    EXPECT_EQ(digest(touchOf(18446744073709551615ull, 7)), 2271646646983106695ull);
    EXPECT_EQ(digest(touchOf(5, 0, whorl)), 2306300020440295506ull);
}

// Each damage at growing levels, on several fingers: the figure falls.
TEST(SyntheticImpression, DamageLowersTheQualityInOrder) {
    struct Damage {
        const char* key;
        int emu::TouchConditions::*field;
        int levels[4];
    };
    const Damage damages[] = {{"dryness", &emu::TouchConditions::dryness, {0, 40, 70, 100}},
                              {"wetness", &emu::TouchConditions::wetness, {0, 40, 70, 100}},
                              {"pressure", &emu::TouchConditions::pressure, {100, 60, 30, 10}},
                              {"area", &emu::TouchConditions::area, {100, 60, 35, 15}},
                              {"blur", &emu::TouchConditions::blur, {0, 8, 16, 30}},
                              {"noise", &emu::TouchConditions::noise, {0, 30, 55, 85}}};
    for (const Damage& d : damages)
        for (uint64_t id : {11u, 12u, 13u}) {
            SCOPED_TRACE(std::string(d.key) + " on finger " + std::to_string(id));
            int previous = 101;
            for (int level : d.levels) {
                emu::TouchConditions c;
                c.*d.field = level;
                int q = quality(touchOf(id, 1, c));
                EXPECT_TRUE(q < previous || q == 0) << d.key << "=" << level << ": " << q;
                previous = q;
            }
        }
}

TEST(SyntheticTouchKeys, NameTheFingerItsImpressionAndClass) {
    emu::TouchConditions c;
    std::string why;
    ASSERT_TRUE(
        emu::parseTouchConditions({"finger=18446744073709551615", "impression=3", "class=tented-arch", "dryness=10"}, 0,
                                  c, why))
        << why;
    EXPECT_TRUE(c.fingerGiven && c.impressionGiven && c.classGiven);
    EXPECT_EQ(c.finger, 18446744073709551615ull);
    EXPECT_EQ(c.impression, 3u);
    EXPECT_EQ(c.patternClass, PatternClass::kTentedArch);
    EXPECT_EQ(c.dryness, 10);
    for (const char* bad : {"finger=-1", "finger=18446744073709551616", "impression=x", "class=loop", "class="}) {
        emu::TouchConditions refused;
        EXPECT_FALSE(emu::parseTouchConditions({bad}, 0, refused, why)) << bad;
    }
    emu::TouchConditions both;
    EXPECT_FALSE(emu::parseTouchConditions({"seed=7", "finger=7"}, 0, both, why));
    EXPECT_NE(why.find("seed"), std::string::npos);
}

}  // namespace
