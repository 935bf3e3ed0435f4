#include "emulator/print/SyntheticFinger.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <list>
#include <mutex>
#include <utility>

#include "emulator/print/DeterministicMath.h"
#include "emulator/print/FingerprintFrame.h"
#include "emulator/print/SeededRandom.h"

// A finger is grown the way skin ridges are modelled by oriented filtering:
// the orientation field comes from the class's singular points (cores and
// deltas of the zero-pole model, with a gentle arc towards the fingertip and
// the arch's own rising field), the ridge period from a smooth field of 8 to
// 12 pixels, longer near the centre; then a random start is filtered again
// and again, at every point, with a Gabor filter tuned to the orientation
// and period there, saturating after each pass. Ridges form everywhere at
// once and follow the field; where the random start leaves them out of step
// they end or fork, and those are the finger's minutiae. They come from the
// identity's random start, not from the field, so fingers of one class share
// their flow but not their minutiae, which is what a matcher compares; the
// number of passes and the filter's width set how many survive. The growth
// is done once per finger on a grid of every other pixel (the period is 4 to
// 6 nodes there, well above the grid's limit) in integer arithmetic, so it
// is fast, cached for the next touches, and the same on every platform.
// A phase field whose spirals are placed minutiae was the other choice; it
// needs a phase that follows the field around cores and deltas, whose seams
// would be shared by every finger with similar singular points.

namespace emu {
namespace {

using Finger = SyntheticFinger;

const int kOrientations = 24;
const int kPeriodBins = 9;  // 8.0 to 12.0 pixels in half-pixel steps
const int kRadius = 5;      // of the filter, in nodes
const int kTaps = 2 * kRadius + 1;
const int kWeightShift = 12;
const int kPasses = 8;
const int kPaddedColumns = Finger::kColumns + 2 * kRadius;
const int kPaddedRows = Finger::kRows + 2 * kRadius;


// Smooth noise in [-1, 1] with features `scale` pixels apart.
double smoothNoise(uint64_t seed, double x, double y, double scale) {
    x /= scale;
    y /= scale;
    double fx = std::floor(x), fy = std::floor(y);
    int64_t ix = static_cast<int64_t>(fx), iy = static_cast<int64_t>(fy);
    auto lattice = [&](int64_t i, int64_t j) {
        return static_cast<double>(mixBits(seed ^ (static_cast<uint64_t>(i) * 0x8DA6B343ull) ^
                                           (static_cast<uint64_t>(j) * 0xD8163841ull << 20)) >>
                                   11) *
                   (2.0 / 9007199254740992.0) -
               1.0;
    };
    double tx = x - fx, ty = y - fy;
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    double top = lattice(ix, iy) + tx * (lattice(ix + 1, iy) - lattice(ix, iy));
    double bottom = lattice(ix, iy + 1) + tx * (lattice(ix + 1, iy + 1) - lattice(ix, iy + 1));
    return top + ty * (bottom - top);
}

double clampTo(double x, double low, double high) { return std::min(high, std::max(low, x)); }

// Cumulative shares, in parts per thousand, of arch, tented arch, left loop,
// right loop and whorl.
const int kClassShare[5] = {37, 66, 404, 721, 1000};

std::vector<SingularPoint> placeSingularPoints(PatternClass patternClass, SeededRandom& random) {
    auto point = [](double x, double y, bool core) {
        return SingularPoint{static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)), core};
    };
    double cx = random.uniform(-35, 35), cy = random.uniform(-80, -5);
    switch (patternClass) {
        case PatternClass::kArch: return {};
        case PatternClass::kTentedArch: {
            double gap = random.uniform(35, 60);
            return {point(cx, cy + 10, true), point(cx + random.uniform(-8, 8), cy + 10 + gap, false)};
        }
        case PatternClass::kLeftLoop:
        case PatternClass::kRightLoop: {
            double distance = random.uniform(80, 170), angle = random.uniform(15, 65) * exact::kPi / 180;
            double side = patternClass == PatternClass::kLeftLoop ? 1 : -1;
            return {point(cx, cy, true),
                    point(cx + side * distance * exact::sin(angle), cy + distance * exact::cos(angle), false)};
        }
        case PatternClass::kWhorl: {
            double gap = random.uniform(10, 50), turn = random.uniform(-1.4, 1.4);
            double dx = 0.5 * gap * exact::sin(turn), dy = 0.5 * gap * exact::cos(turn);
            cy += 15;
            return {point(cx - dx, cy - dy, true), point(cx + dx, cy + dy, true),
                    point(cx - random.uniform(75, 145), cy + random.uniform(55, 130), false),
                    point(cx + random.uniform(75, 145), cy + random.uniform(55, 130), false)};
        }
    }
    return {};
}

// The finger's own shape of flow beyond what its singular points give.
struct FlowShape {
    double arcStrength, archStrength, archWidth, archCentre, tilt, wobble;
    uint64_t wobbleSeed, periodSeed;
    double period, centreLengthening;
    double topY;  // where the fingertip's arcs begin
};

FlowShape drawFlowShape(PatternClass patternClass, const std::vector<SingularPoint>& points, SeededRandom& random) {
    FlowShape s{};
    s.arcStrength = random.uniform(0.35, 0.7);
    s.archStrength = patternClass == PatternClass::kArch ? random.uniform(1.2, 2.4) : 0;
    s.archWidth = random.uniform(90, 140);
    s.archCentre = random.uniform(-20, 20);
    s.tilt = random.uniform(-0.2, 0.2);
    s.wobble = random.uniform(0.14, 0.26);
    s.wobbleSeed = random.next();
    s.periodSeed = random.next();
    s.period = random.uniform(8.6, 10.2);
    s.centreLengthening = random.uniform(0.2, 1.0);
    s.topY = points.empty() ? random.uniform(-60, -20) : points[0].y;
    return s;
}

// Ridge direction, radians, at (x, y) pixels from the finger's centre.
double ridgeDirection(const std::vector<SingularPoint>& points, const FlowShape& s, double x, double y) {
    double theta = s.tilt;

    for (const SingularPoint& p : points) {
        double a = exact::atan2(y - p.y, x - p.x);
        theta += p.core ? 0.5 * a : -0.5 * a;
    }
    if (s.archStrength > 0) {
        double u = (x - s.archCentre) / s.archWidth;
        double fade = clampTo(1 - (y + 40) / 260, 0, 1);
        theta += exact::atan2(s.archStrength * u * exact::exp(-u * u) * fade, 1);
    }
    double above = clampTo((s.topY - y) / 150, 0, 1);
    theta += s.arcStrength * clampTo(x / 180, -1.2, 1.2) * above;
    theta += s.wobble * (smoothNoise(s.wobbleSeed, x, y, 130) + 0.5 * smoothNoise(s.wobbleSeed + 1, x, y, 60));
    return theta;
}

double ridgePeriod(const FlowShape& s, double x, double y) {
    double r2 = (x * x) / (160.0 * 160.0) + (y * y) / (220.0 * 220.0);
    double p = s.period + s.centreLengthening * (1 - std::min(1.0, r2)) - 0.9 * clampTo(-(y + 120) / 140, 0, 1) +
               0.8 * smoothNoise(s.periodSeed, x, y, 110) + 0.4 * smoothNoise(s.periodSeed + 1, x, y, 45);
    return clampTo(p, 8.0, 12.0);
}

struct KernelBank {
    std::array<int16_t, kTaps * kTaps> weight[kOrientations * kPeriodBins];
    KernelBank() {
        for (int o = 0; o < kOrientations; ++o)
            for (int b = 0; b < kPeriodBins; ++b) build(o, b, weight[o * kPeriodBins + b]);
    }
    static void build(int orientation, int bin, std::array<int16_t, kTaps * kTaps>& out) {
        double theta = orientation * exact::kPi / kOrientations;
        double tx = exact::cos(theta), ty = exact::sin(theta);
        double period = (8.0 + 0.5 * bin) / Finger::kStep;
        double across = 0.42 * period, along = 0.85 * period;
        double envelope[kTaps * kTaps], wave[kTaps * kTaps];
        double envelopeSum = 0, waveSum = 0;
        for (int j = 0; j < kTaps; ++j)
            for (int i = 0; i < kTaps; ++i) {
                double dx = i - kRadius, dy = j - kRadius;
                double a = dx * tx + dy * ty, n = -dx * ty + dy * tx;
                int k = j * kTaps + i;
                envelope[k] = exact::exp(-(a * a) / (2 * along * along) - (n * n) / (2 * across * across));
                wave[k] = envelope[k] * exact::cos(2 * exact::kPi * n / period);
                envelopeSum += envelope[k];
                waveSum += wave[k];
            }
        // No response to an even grey, unit response to ridges of the period.
        double response = 0;
        for (int j = 0; j < kTaps; ++j)
            for (int i = 0; i < kTaps; ++i) {
                int k = j * kTaps + i;
                wave[k] -= envelope[k] * waveSum / envelopeSum;
                double n = -(i - kRadius) * ty + (j - kRadius) * tx;
                response += wave[k] * exact::cos(2 * exact::kPi * n / period);
            }
        for (int k = 0; k < kTaps * kTaps; ++k)
            out[static_cast<size_t>(k)] = static_cast<int16_t>(std::lround(wave[k] / response * (1 << kWeightShift)));
    }
};

const KernelBank& kernelBank() {
    static const KernelBank bank;
    return bank;
}

double nodeX(int column) { return (column - Finger::kColumns / 2) * Finger::kStep; }
double nodeY(int row) { return (row - Finger::kRows / 2) * Finger::kStep; }

int orientationBin(double theta) {
    double turns = theta / exact::kPi;
    int bin = static_cast<int>(std::floor(turns * kOrientations + 0.5)) % kOrientations;
    return bin < 0 ? bin + kOrientations : bin;
}

// One pass of the tuned filters over the padded field; `saturate` keeps the
// ridges from fading or growing without bound while they form.
void filterPass(const std::vector<int32_t>& in, std::vector<int32_t>& out, const std::vector<uint16_t>& kernel,
                bool saturate) {
    const KernelBank& bank = kernelBank();
    const int range = Finger::kRidgeRange;
    for (int row = 0; row < Finger::kRows; ++row)
        for (int column = 0; column < Finger::kColumns; ++column) {
            const int16_t* w = bank.weight[kernel[static_cast<size_t>(row) * Finger::kColumns + column]].data();
            const int32_t* p = &in[static_cast<size_t>(row) * kPaddedColumns + column];
            int32_t sum = 0;
            for (int j = 0; j < kTaps; ++j, p += kPaddedColumns, w += kTaps)
                for (int i = 0; i < kTaps; ++i) sum += w[i] * p[i];
            int32_t value = saturate ? (sum / (1 << (kWeightShift - 1))) : (sum / (1 << kWeightShift));
            out[static_cast<size_t>(row + kRadius) * kPaddedColumns + column + kRadius] =
                std::min(range, std::max(-range, value));
        }
}

}  // namespace

const char* patternClassName(PatternClass patternClass) {
    switch (patternClass) {
        case PatternClass::kArch: return "arch";
        case PatternClass::kTentedArch: return "tented-arch";
        case PatternClass::kLeftLoop: return "left-loop";
        case PatternClass::kRightLoop: return "right-loop";
        case PatternClass::kWhorl: return "whorl";
    }
    return "arch";
}

bool parsePatternClass(const std::string& name, PatternClass& patternClass) {
    for (PatternClass c : {PatternClass::kArch, PatternClass::kTentedArch, PatternClass::kLeftLoop,
                           PatternClass::kRightLoop, PatternClass::kWhorl})
        if (name == patternClassName(c)) {
            patternClass = c;
            return true;
        }
    return false;
}

PatternClass naturalPatternClass(uint64_t identity) {
    int draw = static_cast<int>(mixBits(identity ^ 0x5DEECE66Dull) % 1000);
    int index = 0;
    while (draw >= kClassShare[index]) ++index;
    return static_cast<PatternClass>(index);
}

SyntheticFinger drawSyntheticFinger(uint64_t identity, PatternClass patternClass) {
    Finger finger;
    finger.identity = identity;
    finger.patternClass = patternClass;
    SeededRandom random(mixBits(identity) ^ (static_cast<uint64_t>(patternClass) << 56));
    finger.singularPoints = placeSingularPoints(patternClass, random);
    FlowShape shape = drawFlowShape(patternClass, finger.singularPoints, random);

    const size_t nodes = static_cast<size_t>(Finger::kColumns) * Finger::kRows;
    std::vector<uint16_t> kernel(nodes);
    finger.period.resize(nodes);
    for (int row = 0; row < Finger::kRows; ++row)
        for (int column = 0; column < Finger::kColumns; ++column) {
            double x = nodeX(column), y = nodeY(row);
            double period = ridgePeriod(shape, x, y);
            size_t k = static_cast<size_t>(row) * Finger::kColumns + column;
            int bin = std::min(kPeriodBins - 1, static_cast<int>(std::floor((period - 8.0) * 2 + 0.5)));
            kernel[k] = static_cast<uint16_t>(
                orientationBin(ridgeDirection(finger.singularPoints, shape, x, y)) * kPeriodBins + bin);
            finger.period[k] = static_cast<uint8_t>(std::lround(period * 10));
        }

    std::vector<int32_t> a(static_cast<size_t>(kPaddedColumns) * kPaddedRows, 0), b(a.size(), 0);
    uint64_t start = random.next();
    for (int row = 0; row < Finger::kRows; ++row)
        for (int column = 0; column < Finger::kColumns; ++column) {
            uint64_t h = mixBits(start + static_cast<uint64_t>(row) * Finger::kColumns + column);
            a[static_cast<size_t>(row + kRadius) * kPaddedColumns + column + kRadius] =
                static_cast<int32_t>(h % 1025) - 512;
        }
    for (int pass = 0; pass < kPasses; ++pass) {
        filterPass(a, b, kernel, pass + 1 < kPasses);
        std::swap(a, b);
    }
    finger.ridge.resize(nodes);
    for (int row = 0; row < Finger::kRows; ++row)
        for (int column = 0; column < Finger::kColumns; ++column)
            finger.ridge[static_cast<size_t>(row) * Finger::kColumns + column] =
                static_cast<int16_t>(a[static_cast<size_t>(row + kRadius) * kPaddedColumns + column + kRadius]);
    return finger;
}

std::shared_ptr<const SyntheticFinger> cachedSyntheticFinger(uint64_t identity, PatternClass patternClass) {
    using Entry = std::pair<std::pair<uint64_t, PatternClass>, std::shared_ptr<const SyntheticFinger>>;
    static std::mutex mutex;
    static std::list<Entry> recent;
    const size_t kKept = 8;
    const std::pair<uint64_t, PatternClass> key(identity, patternClass);
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto it = recent.begin(); it != recent.end(); ++it)
            if (it->first == key) {
                recent.splice(recent.begin(), recent, it);
                return it->second;
            }
    }
    auto finger = std::make_shared<const SyntheticFinger>(drawSyntheticFinger(identity, patternClass));
    std::lock_guard<std::mutex> lock(mutex);
    recent.emplace_front(key, finger);
    if (recent.size() > kKept) recent.pop_back();
    return finger;
}

}  // namespace emu
