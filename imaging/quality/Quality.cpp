#include "imaging/quality/Quality.h"

#include <algorithm>
#include <cstdint>
#include <vector>

// The image is cut into 16 x 16 blocks (a little under two ridge periods at
// 500 ppi). Each block is read for the coherence of its gradients and for a
// one-dimensional ridge profile across the flow: how much of the block's
// variance it explains, its period and its amplitude. A block whose profile
// explains more than noise could is where the finger touches; one whose
// profile explains most of it is usable. The features average these over the
// touching blocks, or count the usable ones, and the figure is their
// product, so that any one of them can bring it down on its own.
//
// Contrast is read against the print's own grey range, so that a faint but
// clean print is not taken for a poor one; only the ridge strength feature
// looks at grey levels as such, gently, because the sensor's noise does not
// fade with the print.
//
// Fixed point: Q10 (1024 is one) unless a name says otherwise.

namespace {

const int kBlock = 16;
// The ridge profile is read over the block and this margin around it.
const int kMargin = 4;
const int kOne = 1024;
const int kProfileBins = 40;
const int kProfileOffset = 20;
const int kMinBinPixels = 4;

// A block is touched by ridges when its profile has this amplitude, in
// 1/16 grey level, and explains this share of its variance (noise alone
// explains about a tenth); usable when it explains this much.
const int kTouchAmplitude = 40;
const int kTouchClarity = 200;
const int kUsableClarity = 410;
const int kProfiledCoherence = 100;
// A whole fingertip on the glass, in pixels at 500 ppi (about 230 mm²).
const int64_t kWholePrintPixels = 150000;

// Thresholds of the features, as (value giving 0, value giving full marks).
const int kAreaZero = 51, kAreaFull = 1024;  // usable pixels / a whole print
const int kCoherenceZero = 205, kCoherenceFull = 768;
const int kClarityZero = 205, kClarityFull = 819;
// Peak-to-peak ridge amplitude against the print's grey range.
const int kContrastZero = 205, kContrastFull = 717;
// Median ridge amplitude in 1/16 grey level, and how much its lack can take
// off at most.
const int kStrengthZero = 48, kStrengthFull = 1280, kStrengthMostOff = 460;
// Ridge period in 1/16 pixel at 500 ppi: full marks from 6 to 14 pixels.
const int kPeriodLowZero = 48, kPeriodLowFull = 96, kPeriodHighFull = 224, kPeriodHighZero = 320;
// Below this a feature is said to have pulled the figure down.
const int kWeakFeature = 80;

// The observations: a touched block without ridge contrast and darker than
// the middle of the print's range has its valleys filled; one whose profile
// explains little and which is lighter than most of the print has its
// ridges in pieces.
const int kFilledContrast = 307;
const int kBrokenClarity = 512, kBrokenLightness = 563;
// Ridge directions with fewer usable blocks than this are not compared.
const int kSmearSectorBlocks = 4, kSmearSectors = 4;
const int kSectors = 8;
const int64_t kSpreadLimit = int64_t(1) << 30;

uint64_t squareRoot(uint64_t value) {
    // The highest power of four not above the value, found in halves.
    uint64_t bit = 1;
    for (int shift = 32; shift >= 2; shift /= 2)
        if (value >= (bit << shift)) bit <<= shift;
    uint64_t root = 0;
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

int percent(int q10) { return (q10 * 100 + kOne / 2) >> 10; }

// The angle of (x, y) in degrees times 256, -180 to 180, by CORDIC: the
// same integers on every platform.
int angleOf(int64_t x, int64_t y) {
    static const int kArcTangent[] = {11520, 6801, 3593, 1824, 916, 458, 229, 115, 57, 29, 14, 7, 4, 2};
    if (x == 0 && y == 0) return 0;
    int angle = 0;
    if (x < 0) {
        angle = y >= 0 ? 180 * 256 : -180 * 256;
        x = -x;
        y = -y;
    }
    while (x > (int64_t(1) << 40) || y > (int64_t(1) << 40) || y < -(int64_t(1) << 40)) {
        x /= 2;
        y /= 2;
    }
    // Multiplied, not shifted: y may be negative.
    x *= 65536;
    y *= 65536;
    int turned = 0;
    for (int i = 0; i < 14; ++i) {
        int64_t nx, ny;
        if (y > 0) {
            nx = x + y / (int64_t(1) << i);
            ny = y - x / (int64_t(1) << i);
            turned += kArcTangent[i];
        } else {
            nx = x - y / (int64_t(1) << i);
            ny = y + x / (int64_t(1) << i);
            turned -= kArcTangent[i];
        }
        x = nx;
        y = ny;
    }
    angle += turned;
    if (angle > 180 * 256) angle -= 360 * 256;
    if (angle < -180 * 256) angle += 360 * 256;
    return angle;
}

struct Image {
    int width, height;
    const unsigned char* pixels;
    const unsigned char* row(int y) const { return pixels + static_cast<size_t>(y) * static_cast<size_t>(width); }
};

struct BlockScore {
    int x = 0, y = 0;  // centre
    int mean = 0, deviation = 0;
    int coherence = 0, clarity = 0, frequency = 0;
    // Standard deviation of the ridge profile (ridges against valleys, with
    // the noise along the ridges averaged out) and its darkest and lightest
    // level, in 1/16 grey level; the share of it that is ridge, Q10.
    int amplitude = 0, darkest = 0, lightest = 0, ridgeShare = kOne / 2;
    int sector = 0;  // the ridge normal's direction, in kSectors steps over 180 degrees
    bool touched = false, usable = false;
};

void blockStatistics(const Image& image, BlockScore& block, int x0, int y0) {
    int64_t sum = 0, squares = 0;
    for (int y = y0; y < y0 + kBlock; ++y) {
        const unsigned char* row = image.row(y) + x0;
        for (int x = 0; x < kBlock; ++x) {
            int p = row[x];
            sum += p;
            squares += p * p;
        }
    }
    const int64_t n = kBlock * kBlock;
    block.mean = static_cast<int>(sum / n);
    block.deviation = static_cast<int>(squareRoot(static_cast<uint64_t>((n * squares - sum * sum) / (n * n))));
}

// Sums of the Sobel gradient products over the block.
struct Tensor {
    int64_t xx = 0, yy = 0, xy = 0;
};

Tensor gradientTensor(const Image& image, int x0, int y0) {
    Tensor t;
    int x1 = std::min(x0 + kBlock, image.width - 1), y1 = std::min(y0 + kBlock, image.height - 1);
    int xs = std::max(x0, 1);
    for (int y = std::max(y0, 1); y < y1; ++y) {
        const unsigned char* above = image.row(y - 1);
        const unsigned char* here = image.row(y);
        const unsigned char* below = image.row(y + 1);
        // A row's sums fit 32 bits (16 squares of at most 1020), which lets
        // the compiler vectorise the loop.
        int xx = 0, yy = 0, xy = 0;
        for (int x = xs; x < x1; ++x) {
            int gx = above[x + 1] + 2 * here[x + 1] + below[x + 1] - above[x - 1] - 2 * here[x - 1] - below[x - 1];
            int gy = below[x - 1] + 2 * below[x] + below[x + 1] - above[x - 1] - 2 * above[x] - above[x + 1];
            xx += gx * gx;
            yy += gy * gy;
            xy += gx * gy;
        }
        t.xx += xx;
        t.yy += yy;
        t.xy += xy;
    }
    return t;
}

// The dominant gradient direction (across the ridges) as a unit vector, how
// dominant it is, and the doubled angle of it.
struct Flow {
    int coherence = 0;
    int normalX = 0, normalY = 0;
    int doubledAngle = 0;  // degrees times 256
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
    flow.coherence =
        static_cast<int>(std::min<uint64_t>(kOne, squareRoot((spread << 20) / static_cast<uint64_t>(d * d))));
    int64_t length = static_cast<int64_t>(squareRoot(spread));
    if (length == 0) return flow;
    int64_t cosine2 = a * (1 << 20) / length;  // cos of the doubled angle, Q20
    flow.normalX = static_cast<int>(squareRoot(static_cast<uint64_t>(((1 << 20) + cosine2) >> 1)));
    flow.normalY = static_cast<int>(squareRoot(static_cast<uint64_t>(((1 << 20) - cosine2) >> 1)));
    if (b < 0) flow.normalY = -flow.normalY;
    flow.doubledAngle = angleOf(a, b);

    return flow;
}

// Grey level sums per pixel of distance along the normal.
struct Profile {
    int sum[kProfileBins] = {};
    int count[kProfileBins] = {};
    int64_t total = 0, squares = 0;
    int pixels = 0;
};

Profile ridgeProfile(const Image& image, int cx, int cy, const Flow& flow) {
    Profile profile;
    const int half = kBlock / 2 + kMargin;
    const int xStart = std::max(0, cx - half), xEnd = std::min(image.width, cx + half);
    const int offset = kProfileOffset * kOne + kOne / 2;
    // Every other row: the profile keeps a dozen pixels a bin, at half the cost.
    for (int y = std::max(0, cy - half); y < std::min(image.height, cy + half); y += 2) {
        const unsigned char* row = image.row(y);
        int distance = (xStart - cx) * flow.normalX + (y - cy) * flow.normalY + offset;
        int total = 0, squares = 0;
        for (int x = xStart; x < xEnd; ++x) {
            int p = row[x];
            total += p;
            squares += p * p;
        }
        for (int x = xStart; x < xEnd; ++x, distance += flow.normalX) {
            int bin = distance >> 10;
            profile.sum[bin] += row[x];
            ++profile.count[bin];
        }
        profile.total += total;
        profile.squares += squares;
        profile.pixels += xEnd - xStart;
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
    // Without a dominant direction there is no profile to read: grain on
    // bare glass, or noise that drowns the ridges.
    if (flow.coherence < kProfiledCoherence || (flow.normalX == 0 && flow.normalY == 0)) return;
    int angle = flow.doubledAngle < 0 ? flow.doubledAngle + 360 * 256 : flow.doubledAngle;
    block.sector = std::min(kSectors - 1, angle * kSectors / (360 * 256));
    Profile profile = ridgeProfile(image, block.x, block.y, flow);
    int level[kProfileBins] = {};
    int64_t levelSum = 0, levelSquares = 0;
    int levels = 0, darkest = 255 * 16, lightest = 0;
    for (int k = 0; k < kProfileBins; ++k)
        if (profile.count[k] >= kMinBinPixels) {
            level[k] = profile.sum[k] * 16 / profile.count[k];
            levelSum += level[k];
            levelSquares += static_cast<int64_t>(level[k]) * level[k];
            darkest = std::min(darkest, level[k]);
            lightest = std::max(lightest, level[k]);
            ++levels;
        }
    if (levels < 2) return;
    int mean = static_cast<int>(profile.total * 16 / profile.pixels);
    block.amplitude = static_cast<int>(
        squareRoot(static_cast<uint64_t>(std::max<int64_t>(0, (levels * levelSquares - levelSum * levelSum) /
                                                                  (static_cast<int64_t>(levels) * levels)))));
    block.darkest = darkest;
    block.lightest = lightest;
    int middle = (darkest + lightest) / 2, dark = 0;
    for (int k = 0; k < kProfileBins; ++k)
        if (profile.count[k] >= kMinBinPixels && level[k] < middle) dark += profile.count[k];
    block.ridgeShare = dark * kOne / profile.pixels;
    block.clarity = clarityOf(profile, level, mean);
    block.frequency = frequencyOf(profile, level, mean, block.amplitude / 4);
}

std::vector<BlockScore> scoreBlocks(const Image& image, int& columns) {
    std::vector<BlockScore> blocks;
    columns = image.width / kBlock;
    blocks.reserve(static_cast<size_t>(columns) * static_cast<size_t>(image.height / kBlock));
    for (int y0 = 0; y0 + kBlock <= image.height; y0 += kBlock)
        for (int x0 = 0; x0 + kBlock <= image.width; x0 += kBlock) {
            BlockScore block;
            block.x = x0 + kBlock / 2;
            block.y = y0 + kBlock / 2;
            blockStatistics(image, block, x0, y0);
            if (block.deviation >= 2) scoreRidges(image, block, x0, y0);
            block.touched = block.amplitude >= kTouchAmplitude && block.clarity >= kTouchClarity;
            block.usable = block.touched && block.clarity >= kUsableClarity;
            blocks.push_back(block);
        }
    return blocks;
}

// The value below which a share of the values lies, share in Q10.
int quantile(std::vector<int> values, int share) {
    if (values.empty()) return 0;
    size_t at = std::min(values.size() - 1, static_cast<size_t>(static_cast<int64_t>(values.size()) * share / kOne));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
    return values[at];
}

// The print's grey range, 1/16 grey level: its dark ridges to its light
// valleys, a tenth of the touched blocks left out at either end.
int printRange(const std::vector<BlockScore>& blocks) {
    std::vector<int> darkest, lightest;
    for (const BlockScore& b : blocks)
        if (b.touched) {
            darkest.push_back(b.darkest);
            lightest.push_back(b.lightest);
        }
    return std::max(16, quantile(lightest, 922) - quantile(darkest, 102));
}

// Peak-to-peak amplitude of a block's ridges against the print's range, Q10.
int relativeContrast(const BlockScore& b, int range) {
    // 2 * sqrt(2) times the standard deviation of a sine is its height.
    return static_cast<int>(static_cast<int64_t>(b.amplitude) * 2896 / range);
}

struct Sums {
    int64_t touched = 0, usable = 0, read = 0, coherence = 0, clarity = 0, frequency = 0, contrast = 0;
    std::vector<int> amplitudes;
};

// A touched block beside bare glass holds the finger's outline as well as
// its ridges: where the finger lies must not change what its ridges score.
// The frame's edge is no outline, the print goes on beyond it.
bool besideGlass(const std::vector<BlockScore>& blocks, int columns, size_t at) {
    const int rows = static_cast<int>(blocks.size()) / columns;
    const int x = static_cast<int>(at) % columns, y = static_cast<int>(at) / columns;
    const int dx[] = {-1, 1, 0, 0}, dy[] = {0, 0, -1, 1};
    for (int k = 0; k < 4; ++k) {
        int nx = x + dx[k], ny = y + dy[k];
        if (nx < 0 || ny < 0 || nx >= columns || ny >= rows) continue;
        if (!blocks[static_cast<size_t>(ny * columns + nx)].touched) return true;
    }
    return false;
}

Sums sumFeatures(const std::vector<BlockScore>& blocks, int columns, int range, bool insideOnly) {
    Sums s;
    for (size_t i = 0; i < blocks.size(); ++i) {
        const BlockScore& b = blocks[i];
        if (!b.touched) continue;
        ++s.touched;
        if (b.usable) ++s.usable;
        if (insideOnly && besideGlass(blocks, columns, i)) continue;
        ++s.read;
        s.coherence += ramp(b.coherence, kCoherenceZero, kCoherenceFull);
        s.clarity += ramp(b.clarity, kClarityZero, kClarityFull);
        s.frequency += b.frequency;
        s.contrast += ramp(relativeContrast(b, range), kContrastZero, kContrastFull);
        s.amplitudes.push_back(b.amplitude);
    }
    return s;
}

// Gentle: a faint print loses at most kStrengthMostOff, most of it only
// when its ridges barely stand above a grey level or two.
int strengthFeature(int medianAmplitude) {
    int missing = kOne - ramp(medianAmplitude, kStrengthZero, kStrengthFull);
    return kOne - times(kStrengthMostOff, times(missing, missing));
}

// Concave: the last part of a whole print adds less than the first.
int areaFeature(int64_t usableBlocks) {
    int share = ramp(usableBlocks * kBlock * kBlock * kOne / kWholePrintPixels, kAreaZero, kAreaFull);
    return times(share, 2 * kOne - share);
}

// Where the usable blocks lie: their centre, how they run off the frame's
// edges, and the lean and length of their spread.
void observePlacement(const Image& image, const std::vector<BlockScore>& blocks, int columns, PrintObservations& seen) {
    int64_t count = 0, sumX = 0, sumY = 0;
    for (const BlockScore& b : blocks)
        if (b.usable) {
            ++count;
            sumX += b.x;
            sumY += b.y;
        }
    if (count == 0) return;
    const int64_t cx = sumX / count, cy = sumY / count;
    const int usedWidth = columns * kBlock,
              usedHeight = static_cast<int>(blocks.size() / static_cast<size_t>(columns)) * kBlock;
    seen.offsetX = static_cast<int>((cx * 2 - usedWidth) * 100 / usedWidth);
    seen.offsetY = static_cast<int>((cy * 2 - usedHeight) * 100 / usedHeight);
    int64_t xx = 0, yy = 0, xy = 0;
    for (const BlockScore& b : blocks)
        if (b.usable) {
            xx += (b.x - cx) * (b.x - cx);
            yy += (b.y - cy) * (b.y - cy);
            xy += (b.x - cx) * (b.y - cy);
        }
    int64_t along = yy - xx, across = -2 * xy;
    // Brought within 31 bits, so that their squares cannot overflow on a
    // frame of any size; the lean and the length are ratios.
    while (along > kSpreadLimit || along < -kSpreadLimit || across > kSpreadLimit || across < -kSpreadLimit ||
           xx + yy > kSpreadLimit) {
        along /= 2;
        across /= 2;
        xx /= 2;
        yy /= 2;
    }
    uint64_t spread = squareRoot(static_cast<uint64_t>(along * along + across * across));
    seen.elongation = xx + yy > 0 ? static_cast<int>(static_cast<int64_t>(spread) * 100 / (xx + yy)) : 0;
    seen.tilt = angleOf(along, across) / 512;
    const int rows = static_cast<int>(blocks.size()) / columns;
    auto edge = [&](int side, int i) -> const BlockScore& {
        switch (side) {
            case 0: return blocks[static_cast<size_t>(i * columns)];
            case 1: return blocks[static_cast<size_t>(i)];
            case 2: return blocks[static_cast<size_t>(i * columns + columns - 1)];
            default: return blocks[static_cast<size_t>((rows - 1) * columns + i)];
        }
    };
    for (int side = 0; side < 4; ++side) {
        const int length = side % 2 ? columns : rows;
        int ridges = 0, glass = 0;
        for (int i = 0; i < length; ++i) {
            const BlockScore& b = edge(side, i);
            if (b.usable) ++ridges;
            if (!b.touched && b.amplitude < kTouchAmplitude) ++glass;
        }
        seen.ridgesAtEdge[side] = ridges * 100 / length;
        seen.glassAtEdge[side] = glass * 100 / length;
    }
    (void)image;
}

// The contrast of each ridge direction, weakest against strongest.
int smearOf(const std::vector<BlockScore>& blocks) {
    int64_t sum[kSectors] = {};
    int count[kSectors] = {};
    for (const BlockScore& b : blocks)
        if (b.touched) {
            sum[b.sector] += b.amplitude;
            ++count[b.sector];
        }
    int64_t weakest = -1, strongest = 0;
    int compared = 0;
    for (int s = 0; s < kSectors; ++s) {
        if (count[s] < kSmearSectorBlocks) continue;
        int64_t mean = sum[s] / count[s];
        if (weakest < 0 || mean < weakest) weakest = mean;
        strongest = std::max(strongest, mean);
        ++compared;
    }
    return compared < kSmearSectors || strongest == 0 ? 100 : static_cast<int>(weakest * 100 / strongest);
}

// What the skin did, over the blocks the finger touches: the blocks darker
// than the middle of the print and flat, or lighter and broken.
void observeSkin(const std::vector<BlockScore>& blocks, int range, PrintObservations& seen) {
    std::vector<int> darkest;
    for (const BlockScore& b : blocks)
        if (b.touched) darkest.push_back(b.darkest);
    const int dark = quantile(darkest, 102), middle = dark + range / 2;
    std::vector<int> means;
    for (const BlockScore& b : blocks) means.push_back(b.mean * 16);
    const int glass = quantile(means, 973);
    int contact = 0, filled = 0, broken = 0;
    int64_t ridgeShare = 0, shares = 0;
    for (const BlockScore& b : blocks) {
        const bool inked = b.mean * 16 < glass - range / 3;
        if (!b.touched && !inked) continue;
        ++contact;
        const int lightness = static_cast<int>(static_cast<int64_t>(b.mean * 16 - dark) * kOne / range);
        if (b.mean * 16 < middle && relativeContrast(b, range) < kFilledContrast) ++filled;
        else if (b.touched && b.clarity < kBrokenClarity && lightness > kBrokenLightness) ++broken;
        if (b.usable) {
            ridgeShare += b.ridgeShare;
            ++shares;
        }
    }
    if (contact > 0) {
        seen.filledBlocks = filled * 100 / contact;
        seen.brokenBlocks = broken * 100 / contact;
        seen.contactBlocks = contact;
    }
    if (shares > 0) seen.ridgeShare = percent(static_cast<int>(ridgeShare / shares));
}

// The product of six features falls fast; its 3/4 power spreads the good
// prints out again without changing any order.
int threeQuarterPower(int q10) {
    uint64_t root = squareRoot(static_cast<uint64_t>(q10) << 10);
    return static_cast<int>(squareRoot(static_cast<uint64_t>(q10) * root));
}

bool allZero(const unsigned char* pixels, size_t size) {
    for (size_t i = 0; i < size; ++i)
        if (pixels[i] != 0) return false;
    return true;
}

}  // namespace

QualityReport assessQuality(int width, int height, const unsigned char* pixels, std::size_t size) {
    QualityReport result;
    // In 64 bits: a size_t of 32 bits could wrap and pass a short buffer.
    if (!pixels || width < kBlock * 2 || height < kBlock * 2 ||
        static_cast<uint64_t>(size) < static_cast<uint64_t>(width) * static_cast<uint64_t>(height))
        return result;
    const size_t area = static_cast<size_t>(width) * static_cast<size_t>(height);
    result.seen.allZero = allZero(pixels, area);
    Image image{width, height, pixels};
    int columns = 0;
    std::vector<BlockScore> blocks = scoreBlocks(image, columns);
    result.seen.frameBlocks = static_cast<int>(blocks.size());
    const int range = printRange(blocks);
    Sums s = sumFeatures(blocks, columns, range, true);
    // Scattered pieces of ridge are all outline.
    if (s.read * 4 < s.touched) s = sumFeatures(blocks, columns, range, false);
    result.seen.ridgeBlocks = static_cast<int>(s.usable);
    if (s.touched == 0) return result;
    const int medianAmplitude = quantile(s.amplitudes, kOne / 2);
    result.seen.ridgeAmplitude = medianAmplitude / 16;
    observePlacement(image, blocks, columns, result.seen);
    result.seen.smear = smearOf(blocks);
    observeSkin(blocks, range, result.seen);

    int feature[kQualityFeatureCount];
    feature[static_cast<int>(QualityFeature::UsableArea)] = areaFeature(s.usable);
    feature[static_cast<int>(QualityFeature::OrientationCertainty)] = static_cast<int>(s.coherence / s.read);
    feature[static_cast<int>(QualityFeature::RidgeClarity)] = static_cast<int>(s.clarity / s.read);
    feature[static_cast<int>(QualityFeature::RidgeFrequency)] = static_cast<int>(s.frequency / s.read);
    feature[static_cast<int>(QualityFeature::Contrast)] = static_cast<int>(s.contrast / s.read);
    feature[static_cast<int>(QualityFeature::RidgeStrength)] = strengthFeature(medianAmplitude);
    int product = kOne;
    for (int f = 0; f < kQualityFeatureCount; ++f) product = times(product, feature[f]);
    result.score = percent(threeQuarterPower(product));
    for (int f = 0; f < kQualityFeatureCount; ++f) result.feature[f] = percent(feature[f]);
    return result;
}

const char* qualityFeatureName(QualityFeature feature) {
    switch (feature) {
        case QualityFeature::UsableArea: return "usable area";
        case QualityFeature::OrientationCertainty: return "orientation certainty";
        case QualityFeature::RidgeClarity: return "ridge clarity";
        case QualityFeature::RidgeFrequency: return "ridge frequency";
        case QualityFeature::Contrast: return "contrast";
        case QualityFeature::RidgeStrength: return "ridge strength";
    }
    return "?";
}

std::string weakQualityFeatures(const QualityReport& report) {
    std::vector<int> weak;
    for (int f = 0; f < kQualityFeatureCount; ++f)
        if (report.feature[f] < kWeakFeature) weak.push_back(f);
    std::stable_sort(weak.begin(), weak.end(), [&](int a, int b) { return report.feature[a] < report.feature[b]; });
    std::string text;
    for (int f : weak) {
        if (!text.empty()) text += ", ";
        text +=
            std::string(qualityFeatureName(static_cast<QualityFeature>(f))) + " " + std::to_string(report.feature[f]);
    }
    return text;
}
