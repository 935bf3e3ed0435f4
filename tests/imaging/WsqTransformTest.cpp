// The wavelet tree and filter bank: the subband layout a decoder elsewhere
// expects, and analysis followed by synthesis giving the image back.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "imaging/wsq/WsqTransform.h"

namespace {

using wsq::Rect;

TEST(WsqTransform, TreeOf545By622HasTheRectanglesOfTheLayout) {
    const wsq::Tree tree = wsq::decompositionTree(545, 622);
    struct Expected {
        const char* name;
        Rect actual, expected;
    };
    const Expected cases[] = {
        {"N1", tree.splits[1].area, {0, 0, 273, 311}},   {"N2", tree.splits[2].area, {273, 0, 272, 311}},
        {"N3", tree.splits[3].area, {0, 311, 273, 311}}, {"N4", tree.splits[4].area, {137, 0, 136, 156}},
        {"N5", tree.splits[5].area, {0, 156, 137, 155}}, {"N14", tree.splits[14].area, {0, 0, 137, 156}},
        {"N15", tree.splits[15].area, {0, 0, 69, 78}},   {"N19", tree.splits[19].area, {0, 0, 35, 39}},
        {"0", tree.subbands[0], {0, 0, 18, 20}},         {"1", tree.subbands[1], {18, 0, 17, 20}},
        {"2", tree.subbands[2], {0, 20, 18, 19}},        {"3", tree.subbands[3], {18, 20, 17, 19}},
        {"4", tree.subbands[4], {35, 0, 34, 39}},        {"5", tree.subbands[5], {0, 39, 35, 39}},
        {"7", tree.subbands[7], {69, 0, 34, 39}},        {"11", tree.subbands[11], {0, 78, 35, 39}},
        {"19", tree.subbands[19], {137, 0, 34, 39}},     {"37", tree.subbands[37], {0, 195, 35, 38}},
        {"51", tree.subbands[51], {137, 156, 136, 155}}, {"52", tree.subbands[52], {273, 0, 136, 156}},
        {"54", tree.subbands[54], {273, 156, 136, 155}}, {"56", tree.subbands[56], {0, 311, 137, 155}},
        {"58", tree.subbands[58], {0, 466, 137, 156}},   {"59", tree.subbands[59], {137, 466, 136, 156}},
    };
    for (const Expected& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.actual.x, c.expected.x);
        EXPECT_EQ(c.actual.y, c.expected.y);
        EXPECT_EQ(c.actual.width, c.expected.width);
        EXPECT_EQ(c.actual.height, c.expected.height);
    }
}

TEST(WsqTransform, SubbandsTileTheImageWithoutOverlapForEverySize) {
    // The first pair is spelled out to fix the element type, and the braced ones convert to it. At
    // 1 by 1 a single subband holds the pixel and the others must be empty.
    for (auto size : {std::make_pair(1, 1), {2, 3}, {17, 17}, {80, 81}, {256, 256}, {333, 257}, {545, 622}}) {
        SCOPED_TRACE(std::to_string(size.first) + "x" + std::to_string(size.second));
        const wsq::Tree tree = wsq::decompositionTree(size.first, size.second);
        std::vector<int> covered(static_cast<std::size_t>(size.first * size.second), 0);
        for (const Rect& r : tree.subbands)
            for (int y = r.y; y < r.y + r.height; ++y)
                for (int x = r.x; x < r.x + r.width; ++x) ++covered[static_cast<std::size_t>(y * size.first + x)];
        // A count of 0 is a gap between subbands and 2 is an overlap.
        for (int count : covered) ASSERT_EQ(count, 1);
    }
}

TEST(WsqTransform, AnalysisThenSynthesisGivesTheImageBack) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> sample(-128.0, 128.0);
    const wsq::FilterPair filters = wsq::standardFilters();
    for (auto size : {std::make_pair(1, 1),
                      {2, 3},
                      {17, 17},
                      {80, 80},
                      {81, 81},
                      {333, 257},
                      {500, 500},
                      {545, 622},
                      {1001, 999}}) {
        SCOPED_TRACE(std::to_string(size.first) + "x" + std::to_string(size.second));
        std::vector<double> image(static_cast<std::size_t>(size.first * size.second));
        for (double& v : image) v = sample(random);
        const std::vector<double> original = image;
        const wsq::Tree tree = wsq::decompositionTree(size.first, size.second);
        wsq::forwardTransform(image, size.first, tree, filters);
        if (image.size() > 4) {
            EXPECT_NE(image, original) << "the forward transform changed nothing";
        }
        wsq::inverseTransform(image, size.first, tree, filters);
        double largest = 0.0;
        for (std::size_t i = 0; i < image.size(); ++i) largest = std::max(largest, std::fabs(image[i] - original[i]));
        EXPECT_LT(largest, 1e-6);
    }
}

}  // namespace
