#include "imaging/quality/Quality.h"

#include <algorithm>
#include <cstdint>
#include <vector>

// The image is cut into 16 x 16 blocks (a little under two ridge periods at
// 500 ppi). Each block with enough grey-level spread is read for the
// coherence of its gradients and for a one-dimensional ridge profile across
// the flow: how much of the block's variance it explains, its period and its
// amplitude. A block whose profile has an amplitude is foreground. The
// features average these over the foreground or describe where it lies, and
// the figure is their product, so that any one of them can bring it down on
// its own.
//
// Fixed point: Q10 (1024 is one) unless a name says otherwise.

namespace {

const int kBlock = 16;
// The ridge profile is read over the block and this margin around it.
const int kMargin = 4;
const int kOne = 1024;
// Below either a block is taken for background: the grey-level standard
// deviation, and that of its ridge profile.
const int kForegroundStd = 10;
const int kForegroundRidgeContrast = 8;
const int kProfileBins = 40;
const int kProfileOffset = 20;
const int kMinBinPixels = 4;

// Thresholds of the features, as (value giving 0, value giving full marks).
const int kAreaZero = 123, kAreaFull = 512;          // share of the frame
const int kCentringFull = 154, kCentringZero = 614;  // offset of the centroid / half the frame
const int kAxisZero = -205, kAxisFull = 410;         // (vertical - horizontal) spread / total
const int kCoherenceZero = 205, kCoherenceFull = 655;
const int kClarityZero = 205, kClarityFull = 717;
const int kContrastZero = 8, kContrastFull = 48;  // mean ridge profile deviation, grey levels
// Ridge period in 1/16 pixel at 500 ppi: full marks from 6 to 14 pixels.
const int kPeriodLowZero = 48, kPeriodLowFull = 96, kPeriodHighFull = 224, kPeriodHighZero = 320;
// Below this a feature is said to have pulled the figure down.
const int kWeakFeature = 80;

uint64_t squareRoot(uint64_t value) {
    uint64_t root = 0, bit = uint64_t(1) << 62;
    while (bit > value) bit >>= 2;
    while (bit != 0) {
        if (value >= root + bit) {
            value -= root + bit;
            root = (root >> 1) + bit;
        } else {
            root >>= 1;
        }
        bit >>= 2;
    }
    return root;
}

// 0 at zeroAt, kOne at fullAt, linear between (either order).
int ramp(int64_t value, int64_t zeroAt, int64_t fullAt) {
    int64_t scaled = (value - zeroAt) * kOne / (fullAt - zeroAt);
    return static_cast<int>(std::min<int64_t>(kOne, std::max<int64_t>(0, scaled)));
}

int times(int a, int b) { return static_cast<int>((static_cast<int64_t>(a) * b + kOne / 2) >> 10); }

struct Image {
    int width, height;
    const unsigned char* pixels;
    int at(int x, int y) const { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
};

struct BlockScore {
    bool foreground = false;
    int x = 0, y = 0;  // centre
    int deviation = 0;
    // Standard deviation of the ridge profile: ridges against valleys, with
    // the noise along the ridges averaged out.
    int ridgeContrast = 0;
    int coherence = 0, clarity = 0, frequency = 0;
};

int standardDeviation(const Image& image, int x0, int y0) {
    int64_t sum = 0, squares = 0;
    for (int y = y0; y < y0 + kBlock; ++y)
        for (int x = x0; x < x0 + kBlock; ++x) {
            int p = image.at(x, y);
            sum += p;
            squares += p * p;
        }
    const int64_t n = kBlock * kBlock;
    return static_cast<int>(squareRoot(static_cast<uint64_t>((n * squares - sum * sum) / (n * n))));
}

// Sums of the Sobel gradient products over the block.
struct Tensor {
    int64_t xx = 0, yy = 0, xy = 0;
};

Tensor gradientTensor(const Image& image, int x0, int y0) {
    Tensor t;
    int x1 = std::min(x0 + kBlock, image.width - 1), y1 = std::min(y0 + kBlock, image.height - 1);
    for (int y = std::max(y0, 1); y < y1; ++y)
        for (int x = std::max(x0, 1); x < x1; ++x) {
            int gx = image.at(x + 1, y - 1) + 2 * image.at(x + 1, y) + image.at(x + 1, y + 1) -
                     image.at(x - 1, y - 1) - 2 * image.at(x - 1, y) - image.at(x - 1, y + 1);
            int gy = image.at(x - 1, y + 1) + 2 * image.at(x, y + 1) + image.at(x + 1, y + 1) -
                     image.at(x - 1, y - 1) - 2 * image.at(x, y - 1) - image.at(x + 1, y - 1);
            t.xx += gx * gx;
            t.yy += gy * gy;
            t.xy += gx * gy;
        }
    return t;
}

// The dominant gradient direction (across the ridges) as a unit vector, and
// how dominant it is.
struct Flow {
    int coherence = 0;
    int normalX = 0, normalY = 0;
};

int bitLength(uint64_t v) {
    int bits = 0;
    while (v != 0) {
        ++bits;
        v >>= 1;
    }
    return bits;
}

Flow flowOf(const Tensor& t) {
    Flow flow;
    int64_t a = t.xx - t.yy, b = 2 * t.xy, d = t.xx + t.yy;
    uint64_t largest = static_cast<uint64_t>(std::max({a < 0 ? -a : a, b < 0 ? -b : b, d}));
    int shift = std::max(0, bitLength(largest) - 20);
    // Division rather than a shift: its rounding of negative values is the
    // same on every compiler.
    const int64_t scale = int64_t(1) << shift;
    a /= scale;
    b /= scale;
    d /= scale;
    if (d <= 0) return flow;
    uint64_t spread = static_cast<uint64_t>(a * a + b * b);
    flow.coherence = static_cast<int>(std::min<uint64_t>(kOne, squareRoot((spread << 20) / static_cast<uint64_t>(d * d))));
    int64_t length = static_cast<int64_t>(squareRoot(spread));
    if (length == 0) return flow;
    int64_t cosine2 = a * (1 << 20) / length;  // cos of the doubled angle, Q20
    flow.normalX = static_cast<int>(squareRoot(static_cast<uint64_t>(((1 << 20) + cosine2) >> 1)));
    flow.normalY = static_cast<int>(squareRoot(static_cast<uint64_t>(((1 << 20) - cosine2) >> 1)));
    if (b < 0) flow.normalY = -flow.normalY;
    return flow;
}

// Mean grey level per pixel of distance along the normal, in 1/16 grey level.
struct Profile {
    int64_t sum[kProfileBins] = {};
    int count[kProfileBins] = {};
    int64_t total = 0, squares = 0;
    int pixels = 0;
};

Profile ridgeProfile(const Image& image, int cx, int cy, const Flow& flow) {
    Profile profile;
    int half = kBlock / 2 + kMargin;
    for (int y = std::max(0, cy - half); y < std::min(image.height, cy + half); ++y)
        for (int x = std::max(0, cx - half); x < std::min(image.width, cx + half); ++x) {
            int distance = (x - cx) * flow.normalX + (y - cy) * flow.normalY;
            int bin = (distance + kProfileOffset * kOne + kOne / 2) >> 10;
            int p = image.at(x, y);
            profile.sum[bin] += p;
            ++profile.count[bin];
            profile.total += p;
            profile.squares += p * p;
            ++profile.pixels;
        }
    return profile;
}

// Share of the window's variance that the profile explains.
int clarityOf(const Profile& profile, const int* level, int mean) {
    int64_t explained = 0;
    for (int k = 0; k < kProfileBins; ++k)
        if (profile.count[k] >= kMinBinPixels) {
            int64_t d = level[k] - mean;
            explained += profile.count[k] * d * d;
        }
    int64_t n = profile.pixels;
    int64_t variance = (n * profile.squares - profile.total * profile.total) * 256 / n;
    if (variance <= 0) return 0;
    return static_cast<int>(std::min<int64_t>(kOne, explained * kOne / variance));
}

// Marks of the profile's period: half a period between successive
// crossings of the mean, with a dead band so that noise is not counted.
int frequencyOf(const Profile& profile, const int* level, int mean, int band) {
    int first = -1, last = -1, crossings = 0, side = 0;
    for (int k = 0; k < kProfileBins; ++k) {
        if (profile.count[k] < kMinBinPixels) continue;
        int d = level[k] - mean;
        int now = d > band ? 1 : d < -band ? -1 : 0;
        if (now == 0) continue;
        if (side != 0 && now != side) {
            if (first < 0) first = k;
            last = k;
            ++crossings;
        }
        side = now;
    }
    if (crossings < 2) return 0;
    int period = 32 * (last - first) / (crossings - 1);
    return period < kPeriodLowFull ? ramp(period, kPeriodLowZero, kPeriodLowFull)
                                   : ramp(period, kPeriodHighZero, kPeriodHighFull);
}

void scoreRidges(const Image& image, BlockScore& block, int x0, int y0) {
    Flow flow = flowOf(gradientTensor(image, x0, y0));
    block.coherence = flow.coherence;
    if (flow.normalX == 0 && flow.normalY == 0) return;
    Profile profile = ridgeProfile(image, block.x, block.y, flow);
    int level[kProfileBins] = {};
    int64_t levelSum = 0, levelSquares = 0;
    int levels = 0;
    for (int k = 0; k < kProfileBins; ++k)
        if (profile.count[k] >= kMinBinPixels) {
            level[k] = static_cast<int>(profile.sum[k] * 16 / profile.count[k]);
            levelSum += level[k];
            levelSquares += static_cast<int64_t>(level[k]) * level[k];
            ++levels;
        }
    if (levels < 2) return;
    int mean = static_cast<int>(profile.total * 16 / profile.pixels);
    int spread = static_cast<int>(squareRoot(static_cast<uint64_t>(
        std::max<int64_t>(0, (levels * levelSquares - levelSum * levelSum) / (static_cast<int64_t>(levels) * levels)))));
    block.ridgeContrast = spread / 16;
    block.clarity = clarityOf(profile, level, mean);
    block.frequency = frequencyOf(profile, level, mean, spread / 4);
}

std::vector<BlockScore> scoreBlocks(const Image& image) {
    std::vector<BlockScore> blocks;
    for (int y0 = 0; y0 + kBlock <= image.height; y0 += kBlock)
        for (int x0 = 0; x0 + kBlock <= image.width; x0 += kBlock) {
            BlockScore block;
            block.x = x0 + kBlock / 2;
            block.y = y0 + kBlock / 2;
            block.deviation = standardDeviation(image, x0, y0);
            if (block.deviation >= kForegroundStd) scoreRidges(image, block, x0, y0);
            // Noise on bare glass spreads the grey levels too, but leaves no
            // ridge profile.
            block.foreground = block.deviation >= kForegroundStd && block.ridgeContrast >= kForegroundRidgeContrast;
            blocks.push_back(block);
        }
    return blocks;
}

// Where the foreground lies: its centre against the frame's, and whether it
// is spread along the sensor's height as a finger laid straight is.
int placementOf(const Image& image, const std::vector<BlockScore>& blocks, int64_t count) {
    int64_t sumX = 0, sumY = 0;
    for (const BlockScore& b : blocks)
        if (b.foreground) {
            sumX += b.x;
            sumY += b.y;
        }
    int64_t cx = sumX / count, cy = sumY / count;
    int64_t offsetX = (cx * 2 - image.width) * kOne / image.width;
    int64_t offsetY = (cy * 2 - image.height) * kOne / image.height;
    int64_t offset = std::max(offsetX < 0 ? -offsetX : offsetX, offsetY < 0 ? -offsetY : offsetY);
    int64_t across = 0, along = 0;
    for (const BlockScore& b : blocks)
        if (b.foreground) {
            across += (b.x - cx) * (b.x - cx);
            along += (b.y - cy) * (b.y - cy);
        }
    int64_t axis = across + along > 0 ? (along - across) * kOne / (across + along) : 0;
    return times(ramp(offset, kCentringZero, kCentringFull), ramp(axis, kAxisZero, kAxisFull));
}

int percent(int q10) { return (q10 * 100 + kOne / 2) >> 10; }

}  // namespace

QualityAssessment assessQuality(int width, int height, const unsigned char* pixels, std::size_t size) {
    QualityAssessment result;
    // In 64 bits: a size_t of 32 bits could wrap and pass a short buffer.
    if (!pixels || width < kBlock * 2 || height < kBlock * 2 ||
        static_cast<uint64_t>(size) < static_cast<uint64_t>(width) * static_cast<uint64_t>(height))
        return result;
    Image image{width, height, pixels};
    std::vector<BlockScore> blocks = scoreBlocks(image);
    int64_t count = 0, ridgeContrast = 0, coherence = 0, clarity = 0, frequency = 0;
    for (const BlockScore& b : blocks)
        if (b.foreground) {
            ++count;
            ridgeContrast += b.ridgeContrast;
            coherence += ramp(b.coherence, kCoherenceZero, kCoherenceFull);
            clarity += ramp(b.clarity, kClarityZero, kClarityFull);
            frequency += b.frequency;
        }
    if (count == 0) return result;
    int feature[kQualityFeatureCount];
    feature[static_cast<int>(QualityFeature::ForegroundArea)] =
        ramp(count * kOne / static_cast<int64_t>(blocks.size()), kAreaZero, kAreaFull);
    feature[static_cast<int>(QualityFeature::Placement)] = placementOf(image, blocks, count);
    feature[static_cast<int>(QualityFeature::OrientationCertainty)] = static_cast<int>(coherence / count);
    feature[static_cast<int>(QualityFeature::RidgeClarity)] = static_cast<int>(clarity / count);
    feature[static_cast<int>(QualityFeature::RidgeFrequency)] = static_cast<int>(frequency / count);
    feature[static_cast<int>(QualityFeature::Contrast)] = ramp(ridgeContrast / count, kContrastZero, kContrastFull);
    int figure = kOne;
    for (int f = 0; f < kQualityFeatureCount; ++f) figure = times(figure, feature[f]);
    result.score = percent(figure);
    for (int f = 0; f < kQualityFeatureCount; ++f) result.feature[f] = percent(feature[f]);
    return result;
}

const char* qualityFeatureName(QualityFeature feature) {
    switch (feature) {
    case QualityFeature::ForegroundArea: return "foreground area";
    case QualityFeature::Placement: return "placement";
    case QualityFeature::OrientationCertainty: return "orientation certainty";
    case QualityFeature::RidgeClarity: return "ridge clarity";
    case QualityFeature::RidgeFrequency: return "ridge frequency";
    case QualityFeature::Contrast: return "contrast";
    }
    return "?";
}

std::string weakQualityFeatures(const QualityAssessment& assessment) {
    std::vector<int> weak;
    for (int f = 0; f < kQualityFeatureCount; ++f)
        if (assessment.feature[f] < kWeakFeature) weak.push_back(f);
    std::stable_sort(weak.begin(), weak.end(),
                     [&](int a, int b) { return assessment.feature[a] < assessment.feature[b]; });
    std::string text;
    for (int f : weak) {
        if (!text.empty()) text += ", ";
        text += std::string(qualityFeatureName(static_cast<QualityFeature>(f))) + " " + std::to_string(assessment.feature[f]);
    }
    return text;
}
