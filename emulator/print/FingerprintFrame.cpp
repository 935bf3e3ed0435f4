#include "emulator/print/FingerprintFrame.h"
#include "emulator/print/SeededRandom.h"

#include <algorithm>
#include <cmath>
#include <complex>

// The ridges are the level lines of Im G(z), G(z) = e^(ia) * integral of
// sqrt((u - d) / u) du with u the position seen from the core, rotated by -a:
// the lines of that flow end at the pole (the core, where a loop turns) and
// split three ways at the zero (the delta), which is a loop's topology. The
// branch cuts are harmless because the constant and the ridge frequency are
// chosen so that Im G only changes sign or whole periods across them.
//
// G is evaluated only on a coarse grid of nodes; each pixel blends the four
// plane waves given by the phase and its gradient at the corners of its cell.

namespace emu {
namespace {

using Complex = std::complex<double>;

const double kPi = 3.14159265358979323846;
const int kCell = 8;
const int kMaxCell = 256;
const int kMaxNodesPerRow = 260;
const int kCosSteps = 1024;
// Added to every phase (in periods) so that truncation rounds down.
const float kPhaseBias = 4096.0f;


uint32_t hash32(uint32_t x, uint32_t y, uint32_t seed) {
    uint32_t h = x * 0x8DA6B343u ^ y * 0xD8163841u ^ seed * 0xCB1AB31Fu;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    return h ^ (h >> 15);
}

double lattice(int32_t x, int32_t y, uint32_t seed) {
    return hash32(static_cast<uint32_t>(x), static_cast<uint32_t>(y), seed) * (2.0 / 4294967295.0) - 1.0;
}

// Smooth noise in [-1, 1] with features about one unit apart.
double valueNoise(double x, double y, uint32_t seed) {
    double fx = std::floor(x), fy = std::floor(y);
    int32_t ix = static_cast<int32_t>(fx), iy = static_cast<int32_t>(fy);
    double tx = x - fx, ty = y - fy;
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    double top = lattice(ix, iy, seed) + tx * (lattice(ix + 1, iy, seed) - lattice(ix, iy, seed));
    double bottom = lattice(ix, iy + 1, seed) + tx * (lattice(ix + 1, iy + 1, seed) - lattice(ix, iy + 1, seed));
    return top + ty * (bottom - top);
}

// One finger as it lies on the sensor for one touch.
struct Finger {
    double coreX, coreY;
    Complex rotation;
    double deltaDistance;
    double frequency;
    double branchConstant;
    double warpAmplitude, warpScale;
    double maskX, maskY, maskRx, maskRy;
    uint32_t warpSeed, inkSeed, noiseSeed;
};

// The pattern is drawn at these multiples of the phase, blended by the local
// ridge density, so that the model's crowding at the core and thinning at the
// delta become ridge endings instead. The cut conditions then need a
// multiple of four periods.
const int kLevels = 4;
const float kLevelScale[kLevels] = {2.0f, 1.0f, 0.5f, 0.25f};
// Index of the level drawn where the ridge density is the nominal one.
const int kNominalLevel = 1;

Finger drawFinger(int32_t width, int32_t height, uint64_t seed) {
    SeededRandom random(seed);
    Finger f{};
    f.coreX = width * random.uniform(0.40, 0.60);
    f.coreY = height * random.uniform(0.34, 0.44);
    double angle = random.uniform(52.0, 72.0) * kPi / 180.0;
    if (random.coin()) angle = kPi - angle;
    f.rotation = std::polar(1.0, angle);
    double period = random.uniform(8.3, 10.0);
    double projected = kPi * std::fabs(std::cos(angle));
    double periods = 4 * std::max(1.0, std::round(random.uniform(95.0, 150.0) * projected / (4 * period)));
    f.deltaDistance = periods * period / projected;
    f.frequency = 1.0 / period;
    // Makes G odd across the cut between core and delta.
    f.branchConstant = f.deltaDistance * std::log(f.deltaDistance) / 2;
    f.warpAmplitude = random.uniform(2.0, 5.0);
    f.warpScale = random.uniform(70.0, 110.0);
    f.maskX = width * random.uniform(0.47, 0.53);
    f.maskY = height * random.uniform(0.56, 0.62);
    f.maskRx = width * random.uniform(0.40, 0.47);
    f.maskRy = height * random.uniform(0.50, 0.56);
    f.warpSeed = random.word();
    f.inkSeed = random.word();
    f.noiseSeed = random.word();
    return f;
}

// The phase (in periods) and its gradient at one node, the weight of each
// level there, and the slowly varying pressure and outline.
struct Node {
    float phase, gx, gy, ink, edge;
    float weight[kLevels];
};

void levelWeights(double density, float* weight) {
    double level =
        std::min(static_cast<double>(kLevels - 1), std::max(0.0, std::log2(std::max(density, 1e-6)) + kNominalLevel));
    int low = std::min(kLevels - 2, static_cast<int>(level));
    // Levels blend over the middle half of each doubling only: most cells then
    // draw one level.
    double t = std::min(1.0, std::max(0.0, (level - low - 0.25) * 2));
    for (int i = 0; i < kLevels; ++i) weight[i] = 0;
    weight[low] = static_cast<float>(1 - t);
    weight[low + 1] = static_cast<float>(t);
}

// Principal square root and logarithm, without the special-value handling of
// <complex>: the arguments here are finite.
Complex squareRoot(Complex z) {
    double r = std::sqrt(z.real() * z.real() + z.imag() * z.imag());
    double re = std::sqrt(std::max(0.0, (r + z.real()) / 2));
    double im = std::sqrt(std::max(0.0, (r - z.real()) / 2));
    return Complex(re, z.imag() < 0 ? -im : im);
}

Complex logarithm(Complex z) {
    return Complex(0.5 * std::log(z.real() * z.real() + z.imag() * z.imag()), std::atan2(z.imag(), z.real()));
}

Complex times(Complex a, Complex b) {
    return Complex(a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real());
}

Node evaluateNode(const Finger& f, double x, double y) {
    double wx = f.warpAmplitude * valueNoise(x / f.warpScale, y / f.warpScale, f.warpSeed);
    double wy = f.warpAmplitude * valueNoise(x / f.warpScale + 17.5, y / f.warpScale, f.warpSeed + 1);
    Complex u = times(Complex(x + wx - f.coreX, y + wy - f.coreY), std::conj(f.rotation));
    Complex su = squareRoot(u);
    Complex sua = squareRoot(u - f.deltaDistance);
    Complex g = times(f.rotation, times(su, sua) - f.deltaDistance * logarithm(su + sua) + f.branchConstant);
    double norm = su.real() * su.real() + su.imag() * su.imag();
    Complex slope = norm > 1e-18 ? times(sua, std::conj(su)) / norm : Complex(0, 0);

    double pressure = 0.80 + 0.20 * valueNoise(x / 55, y / 55, f.inkSeed);
    double dryness = valueNoise(x / 18, y / 18, f.inkSeed + 1);
    double ink = pressure * (dryness > 0.45 ? 1.0 - 1.6 * (dryness - 0.45) : 1.0);

    Node node;
    node.phase = static_cast<float>(f.frequency * g.imag());
    node.gx = static_cast<float>(f.frequency * slope.imag());
    node.gy = static_cast<float>(f.frequency * slope.real());
    node.ink = static_cast<float>(ink);
    node.edge = static_cast<float>(1.0 + 0.07 * valueNoise(x / 45, y / 45, f.inkSeed + 2));
    levelWeights(std::sqrt(slope.real() * slope.real() + slope.imag() * slope.imag()), node.weight);
    return node;
}

struct CosTable {
    float value[kCosSteps];
    CosTable() {
        for (int i = 0; i < kCosSteps; ++i) value[i] = static_cast<float>(std::cos(2 * kPi * i / kCosSteps));
    }
    float operator()(float periods) const {
        return value[static_cast<uint32_t>((periods + kPhaseBias) * kCosSteps) & (kCosSteps - 1)];
    }
};

const CosTable& cosTable() {
    static const CosTable table;
    return table;
}

void evaluateRow(const Finger& f, int cell, int y, int nodes, Node* row) {
    for (int i = 0; i < nodes; ++i) row[i] = evaluateNode(f, static_cast<double>(i) * cell, y);
}

float lerp(float a, float b, float t) { return a + t * (b - a); }

// Written so that it compiles to min/max instructions: the noise makes
// branches unpredictable.
float clamp(float x, float low, float high) {
    x = x > low ? x : low;
    return x < high ? x : high;
}

// A corner's phase and gradient, as seen from corner 00 of its cell.
struct Corner {
    float phase, gx, gy;
};

// Across one cut G changes sign, across the other by a multiple of four
// periods; either form of a corner is right, but blending phases needs the
// corners in one form: the sign that keeps the gradients alike, then the
// shift that best continues the reference. False when even that does not fit:
// the cell is too curved for phase blending (near the core or the delta).
bool alignCorner(const Node& reference, const Node& node, float dx, float dy, Corner& out) {
    float sign = reference.gx * node.gx + reference.gy * node.gy >= 0 ? 1.0f : -1.0f;
    out = Corner{sign * node.phase, sign * node.gx, sign * node.gy};
    float expected = reference.phase + 0.5f * ((reference.gx + out.gx) * dx + (reference.gy + out.gy) * dy);
    out.phase += 4 * std::round((expected - out.phase) / 4);
    return std::fabs(expected - out.phase) < 0.3f;
}

// What the pixels of one cell need: corners 00, 10, 01, 11.
struct CellPlan {
    const Node* node[4];
    Corner corner[4];
    bool coherent;
    bool active[kLevels];
};

const float kCornerX[4] = {0, 1, 0, 1};
const float kCornerY[4] = {0, 0, 1, 1};

CellPlan planCell(const Node* n00, const Node* n10, const Node* n01, const Node* n11, float s) {
    CellPlan plan{{n00, n10, n01, n11}, {}, true, {}};
    plan.corner[0] = Corner{n00->phase, n00->gx, n00->gy};
    for (int k = 1; k < 4; ++k)
        plan.coherent =
            alignCorner(*n00, *plan.node[k], kCornerX[k] * s, kCornerY[k] * s, plan.corner[k]) && plan.coherent;
    for (int i = 0; i < kLevels; ++i)
        for (int k = 0; k < 4; ++k) plan.active[i] = plan.active[i] || plan.node[k]->weight[i] > 0;
    return plan;
}

// A corner's plane wave along the current pixel row: phase base + slope * dx.
struct Wave {
    float base, slope;
};

Wave waveOf(const Corner& c, float nodeX, float dyFromNode) {
    return Wave{c.phase - c.gx * nodeX + c.gy * dyFromNode, c.gx};
}

float waveAt(const Wave& w, float dx) { return w.base + w.slope * dx; }

// A quadratic in dx stepped by forward differences: value, then value at
// dx + 1 after step().
class Quadratic {
public:
    Quadratic(float c0, float c1, float c2) : value_(c0), delta_(c1 + c2), delta2_(2 * c2) {}
    float value() const { return value_; }
    void step() {
        value_ += delta_;
        delta_ += delta2_;
    }

private:
    float value_, delta_, delta2_;
};

// Bilinear blend of the four corner waves along a row: L + (dx / s) (R - L)
// with L and R linear in dx.
Quadratic blendedPhase(const Wave* wave, float v, float s) {
    float lb = lerp(wave[0].base, wave[2].base, v), ls = lerp(wave[0].slope, wave[2].slope, v);
    float rb = lerp(wave[1].base, wave[3].base, v), rs = lerp(wave[1].slope, wave[3].slope, v);
    return Quadratic(lb, ls + (rb - lb) / s, (rs - ls) / s);
}

// Inside-ness of the finger outline: edge(u) - mx^2 - my^2, > 0 inside.
Quadratic outline(const Finger& f, const CellPlan& plan, float v, float s, int x0, int y) {
    const Node* const* n = plan.node;
    float edgeLeft = lerp(n[0]->edge, n[2]->edge, v), edgeRight = lerp(n[1]->edge, n[3]->edge, v);
    float k = static_cast<float>(1 / f.maskRx);
    float mx = (x0 - static_cast<float>(f.maskX)) * k;
    float my = (y - static_cast<float>(f.maskY)) / static_cast<float>(f.maskRy);
    return Quadratic(edgeLeft - mx * mx - my * my, (edgeRight - edgeLeft) / s - 2 * mx * k, -k * k);
}

// Curved cell: the cosines of the four corner waves are blended instead.
float blendedCosines(const Wave* wave, float scale, float dx, float u, float v) {
    const CosTable& cosine = cosTable();
    float top = lerp(cosine(scale * waveAt(wave[0], dx)), cosine(scale * waveAt(wave[1], dx)), u);
    float bottom = lerp(cosine(scale * waveAt(wave[2], dx)), cosine(scale * waveAt(wave[3], dx)), u);
    return lerp(top, bottom, v);
}

// Sensor grain: a cheap stream of bytes per row, different for every row.
class Grain {
public:
    Grain(uint32_t seed, int y) : state_(hash32(static_cast<uint32_t>(y), 0x9E37u, seed)) {}
    float next() {
        state_ = state_ * 1664525u + 1013904223u;
        return static_cast<float>(state_ >> 24) * (1.0f / 255.0f) - 0.5f;
    }

private:
    uint32_t state_;
};

uint8_t shade(float ridge, float inkMask, float grain) {
    float darkness = clamp(0.5f + 0.85f * ridge, 0.0f, 1.0f) * inkMask;
    float value = static_cast<float>(kBackgroundGrey) - 178.0f * darkness + grain * (10.0f + 22.0f * inkMask);
    return static_cast<uint8_t>(clamp(value, 1.0f, 255.0f));
}

// The levels drawn in one cell, with their weights stepped along the row.
struct ActiveLevels {
    int count;
    float scale[kLevels], weight[kLevels], slope[kLevels];
};

ActiveLevels activeLevels(const CellPlan& plan, float v, float s) {
    ActiveLevels a{};
    for (int l = 0; l < kLevels; ++l) {
        if (!plan.active[l]) continue;
        float left = lerp(plan.node[0]->weight[l], plan.node[2]->weight[l], v);
        float right = lerp(plan.node[1]->weight[l], plan.node[3]->weight[l], v);
        a.scale[a.count] = kLevelScale[l];
        a.weight[a.count] = left;
        a.slope[a.count] = (right - left) / s;
        ++a.count;
    }
    return a;
}

// Everything but the ridge value of the pixels of one cell row.
struct RowFrame {
    Quadratic phase, inside;
    float ink, inkSlope;
};

// The common cell: coherent phases and one or two levels, all in registers.
template <bool kTwoLevels>
void renderSmoothRow(const ActiveLevels& levels, RowFrame r, int x0, int x1, Grain& grain, unsigned char* out) {
    const CosTable& cosine = cosTable();
    float scale0 = levels.scale[0], weight0 = levels.weight[0], slope0 = levels.slope[0];
    float scale1 = levels.scale[1], weight1 = levels.weight[1], slope1 = levels.slope[1];
    for (int x = x0; x < x1; ++x) {
        float mask = clamp(r.inside.value() * 9.0f, 0.0f, 1.0f);
        float p = r.phase.value();
        float ridge = weight0 * cosine(scale0 * p);
        if (kTwoLevels) ridge += weight1 * cosine(scale1 * p);
        out[x] = shade(ridge, mask * r.ink, grain.next());
        r.phase.step();
        r.inside.step();
        r.ink += r.inkSlope;
        weight0 += slope0;
        weight1 += slope1;
    }
}

void renderCurvedRow(const ActiveLevels& levels, const Wave* wave, float v, float s, RowFrame r, int x0, int x1,
                     Grain& grain, unsigned char* out) {
    for (int x = x0; x < x1; ++x) {
        float dx = static_cast<float>(x - x0);
        float ridge = 0;
        for (int l = 0; l < levels.count; ++l)
            ridge += (levels.weight[l] + levels.slope[l] * dx) * blendedCosines(wave, levels.scale[l], dx, dx / s, v);
        out[x] = shade(ridge, clamp(r.inside.value() * 9.0f, 0.0f, 1.0f) * r.ink, grain.next());
        r.inside.step();
        r.ink += r.inkSlope;
    }
}

// The outline is concave along a row, peaking near the outline's centre:
// negative at both ends of a span that does not hold the centre means
// negative all along it.
bool outsideFinger(const Finger& f, Quadratic inside, int x0, int x1) {
    if (x0 <= f.maskX + 1 && f.maskX - 1 <= x1) return false;
    float first = inside.value();
    for (int x = x0 + 1; x < x1; ++x) inside.step();
    return first < 0 && inside.value() < 0;
}

void renderCellRow(const Finger& f, const CellPlan& plan, int cellSize, int x0, int x1, int y, int dy, Grain& grain,
                   unsigned char* out) {
    float s = static_cast<float>(cellSize), v = dy / s;
    Wave wave[4];
    for (int k = 0; k < 4; ++k) wave[k] = waveOf(plan.corner[k], kCornerX[k] * s, dy - kCornerY[k] * s);
    ActiveLevels levels = activeLevels(plan, v, s);
    const Node* const* n = plan.node;
    float ink = lerp(n[0]->ink, n[2]->ink, v);
    RowFrame r{blendedPhase(wave, v, s), outline(f, plan, v, s, x0, y), ink, (lerp(n[1]->ink, n[3]->ink, v) - ink) / s};
    if (outsideFinger(f, r.inside, x0, x1))
        for (int x = x0; x < x1; ++x) out[x] = shade(0, 0, grain.next());
    else if (plan.coherent && levels.count == 1) renderSmoothRow<false>(levels, r, x0, x1, grain, out);
    else if (plan.coherent && levels.count == 2) renderSmoothRow<true>(levels, r, x0, x1, grain, out);
    else renderCurvedRow(levels, wave, v, s, r, x0, x1, grain, out);
}

}  // namespace

void renderFingerprint(unsigned char* out, int32_t width, int32_t height, size_t limit, uint64_t seed) {
    if (!out || width < 1 || height < 1) return;
    int cellSize = std::max(kCell, (width + kMaxNodesPerRow - 3) / (kMaxNodesPerRow - 2));
    if (cellSize > kMaxCell) {
        // Wider than any sensor: plain background rather than a pattern.
        size_t size = std::min(limit, static_cast<size_t>(width) * static_cast<size_t>(height));
        for (size_t i = 0; i < size; ++i) out[i] = shade(0, 0, 0);
        return;
    }
    Finger finger = drawFinger(width, height, seed);
    int nodes = width / cellSize + 2;
    Node rowA[kMaxNodesPerRow], rowB[kMaxNodesPerRow];
    CellPlan plans[kMaxNodesPerRow];
    Node* top = rowA;
    Node* bottom = rowB;
    evaluateRow(finger, cellSize, 0, nodes, top);
    for (int y0 = 0; y0 < height; y0 += cellSize) {
        evaluateRow(finger, cellSize, y0 + cellSize, nodes, bottom);
        for (int i = 0; i + 1 < nodes; ++i)
            plans[i] = planCell(&top[i], &top[i + 1], &bottom[i], &bottom[i + 1], static_cast<float>(cellSize));
        for (int y = y0; y < std::min(y0 + cellSize, height); ++y) {
            size_t rowStart = static_cast<size_t>(y) * static_cast<size_t>(width);
            if (rowStart >= limit) return;
            int columns = static_cast<int>(std::min<size_t>(static_cast<size_t>(width), limit - rowStart));
            Grain grain(finger.noiseSeed, y);
            for (int x0 = 0; x0 < columns; x0 += cellSize)
                renderCellRow(finger, plans[x0 / cellSize], cellSize, x0, std::min(x0 + cellSize, columns), y, y - y0,
                              grain, out + rowStart);
        }
        std::swap(top, bottom);
    }
}

}  // namespace emu
