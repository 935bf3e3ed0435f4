#include "emulator/print/Impression.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "emulator/print/DeterministicMath.h"
#include "emulator/print/FingerprintFrame.h"
#include "emulator/print/SeededRandom.h"

// Skin pressed on glass barely moves where it first touches and is dragged
// more towards the rim of the contact: no displacement inside a central
// ellipse, a displacement growing smoothly across a ring to the full drag
// and twist at the rim. The mapping from glass to skin is computed in
// floating point on a coarse grid only and interpolated per pixel in
// integers, so the pixels are exact on every platform and cheap.

namespace emu {
namespace {

const int kGrid = 8;
const int kFixedShift = 8;  // skin coordinates in 1/256 node
const int kMaskOne = 4096;


double smoothstep(double t) {
    t = std::min(1.0, std::max(0.0, t));
    return t * t * (3 - 2 * t);
}

double rimNoise(uint64_t seed, double angle) {
    // A few harmonics around the rim make the outline irregular.
    double n = 0;
    for (int k = 2; k <= 7; ++k) {
        uint64_t h = mixBits(seed + static_cast<uint64_t>(k));
        double phase = static_cast<double>(h >> 11) * (2 * exact::kPi / 9007199254740992.0);
        n += exact::cos(k * angle + phase) / k;
    }
    return n;
}

// Where a point of the frame finds the skin, and how far inside the contact.
struct GridNode {
    int32_t column, row;  // fixed point, master nodes
    int32_t inside;       // kMaskOne well inside, 0 at the rim and beyond
};

struct Contact {
    double centreX, centreY, radiusX, radiusY;
    uint64_t rimSeed;
};

GridNode mapPoint(const ImpressionPose& pose, const Contact& contact, double cosR, double sinR, double x, double y) {
    double gx = x - pose.offsetX, gy = y - pose.offsetY;
    // Undo the finger's turn: glass to finger coordinates.
    double px = cosR * gx + sinR * gy, py = -sinR * gx + cosR * gy;
    double dx = (px - contact.centreX) / contact.radiusX, dy = (py - contact.centreY) / contact.radiusY;
    double rho = std::sqrt(dx * dx + dy * dy);
    double rim = 1 + 0.07 * rimNoise(contact.rimSeed, exact::atan2(dy, dx));
    double pull = smoothstep((rho - 0.35) / 0.6);
    double rx = px - contact.centreX, ry = py - contact.centreY;
    double sx = px - pull * (pose.dragX - pose.twist * ry), sy = py - pull * (pose.dragY + pose.twist * rx);
    double inside = smoothstep((rim - rho) * 10);
    double column = sx / SyntheticFinger::kStep + SyntheticFinger::kColumns / 2;
    double row = sy / SyntheticFinger::kStep + SyntheticFinger::kRows / 2;
    return GridNode{static_cast<int32_t>(std::floor(column * (1 << kFixedShift) + 0.5)),
                    static_cast<int32_t>(std::floor(row * (1 << kFixedShift) + 0.5)),
                    static_cast<int32_t>(std::floor(inside * kMaskOne + 0.5))};
}

int32_t lerpFixed(int32_t a, int32_t b, int32_t t, int shift) {
    return a + static_cast<int32_t>((static_cast<int64_t>(b - a) * t) >> shift);
}

int sampleRidge(const SyntheticFinger& finger, int32_t column, int32_t row) {
    int32_t c = column >> kFixedShift, r = row >> kFixedShift;
    if (c < 0 || r < 0 || c + 1 >= SyntheticFinger::kColumns || r + 1 >= SyntheticFinger::kRows) return 0;
    int32_t fc = column & ((1 << kFixedShift) - 1), fr = row & ((1 << kFixedShift) - 1);
    const int16_t* p = &finger.ridge[static_cast<size_t>(r) * SyntheticFinger::kColumns + c];
    int32_t top = p[0] * ((1 << kFixedShift) - fc) + p[1] * fc;
    int32_t bottom = p[SyntheticFinger::kColumns] * ((1 << kFixedShift) - fc) + p[SyntheticFinger::kColumns + 1] * fc;
    return static_cast<int>(
        (static_cast<int64_t>(top) * ((1 << kFixedShift) - fr) + static_cast<int64_t>(bottom) * fr) >>
        (2 * kFixedShift));
}

}  // namespace

ImpressionPose drawImpressionPose(uint64_t identity, uint64_t impression) {
    SeededRandom random(mixBits(mixBits(identity) ^ impression) ^ 0xA0761D6478BD642Full);
    ImpressionPose pose{};
    pose.offsetX = random.uniform(-40, 40);
    pose.offsetY = random.uniform(-40, 40);
    pose.rotation = random.uniform(-15, 15) * exact::kPi / 180;
    pose.contact = random.uniform(0.70, 1.0);
    double drag = random.uniform(2, 9), dragAngle = random.uniform(0, 2 * exact::kPi);
    pose.dragX = drag * exact::cos(dragAngle);
    pose.dragY = drag * exact::sin(dragAngle);
    pose.twist = random.uniform(-0.03, 0.03);
    pose.pressure = random.uniform(0.86, 1.0);
    pose.moisture = random.uniform(-0.5, 0.5);
    pose.grainSeed = random.next();
    // Fingers differ in width and length; each press flattens them a little
    // differently.
    SeededRandom finger(mixBits(identity ^ 0x2545F4914F6CDD1Dull));
    double width = finger.uniform(138, 168), length = width * finger.uniform(1.3, 1.55);
    pose.radiusX = width * random.uniform(0.95, 1.05) * std::sqrt(pose.contact);
    pose.radiusY = length * random.uniform(0.95, 1.05) * std::sqrt(pose.contact);
    return pose;
}

void renderImpression(unsigned char* out, int32_t width, int32_t height, size_t limit, const SyntheticFinger& finger,
                      const ImpressionPose& pose) {
    if (!out || width < 1 || height < 1) return;
    const size_t pixels = std::min(limit, static_cast<size_t>(width) * static_cast<size_t>(height));
    Contact contact{0, 20, pose.radiusX, pose.radiusY, mixBits(pose.grainSeed ^ 0x51ED27ull)};
    double cosR = exact::cos(pose.rotation), sinR = exact::sin(pose.rotation);
    const int columns = width / kGrid + 2;
    std::vector<GridNode> upper(static_cast<size_t>(columns)), lower(upper.size());
    auto mapRow = [&](int gridRow, std::vector<GridNode>& nodes) {
        for (int i = 0; i < columns; ++i)
            nodes[static_cast<size_t>(i)] =
                mapPoint(pose, contact, cosR, sinR, i * kGrid - width / 2.0, gridRow * kGrid - height / 2.0);
    };
    const int depth = static_cast<int>(std::lround(164 * pose.pressure));
    // Wet skin spreads the ridges into the valleys, dry skin narrows them.
    const int spread = static_cast<int>(std::lround(pose.moisture * 160));
    mapRow(0, upper);
    for (int y0 = 0; y0 < height; y0 += kGrid) {
        mapRow(y0 / kGrid + 1, lower);
        for (int y = y0; y < std::min(height, y0 + kGrid); ++y) {
            size_t rowStart = static_cast<size_t>(y) * static_cast<size_t>(width);
            if (rowStart >= pixels) return;
            int32_t v = y - y0;
            uint32_t grain = static_cast<uint32_t>(mixBits(pose.grainSeed + static_cast<uint64_t>(y)));
            for (int x = 0; x < width && rowStart + static_cast<size_t>(x) < pixels; ++x) {
                int i = x / kGrid;
                int32_t u = x - i * kGrid;
                const GridNode& a = upper[static_cast<size_t>(i)];
                const GridNode& b = upper[static_cast<size_t>(i) + 1];
                const GridNode& c = lower[static_cast<size_t>(i)];
                const GridNode& d = lower[static_cast<size_t>(i) + 1];
                auto blend = [&](int32_t GridNode::*field) {
                    return lerpFixed(lerpFixed(a.*field, b.*field, u, 3), lerpFixed(c.*field, d.*field, u, 3), v, 3);
                };
                int32_t inside = blend(&GridNode::inside);
                grain = grain * 1664525u + 1013904223u;
                int noise = static_cast<int>(grain >> 29) - 4;
                int value = kBackgroundGrey;
                if (inside > 0) {
                    int ridge = sampleRidge(finger, blend(&GridNode::column), blend(&GridNode::row));
                    int dark = std::min(1024, std::max(0, 512 + ridge * 3 / 4 + spread));
                    value -= static_cast<int>(static_cast<int64_t>(depth) * dark * inside >> 22);
                    noise += noise * inside / (2 * kMaskOne);
                }
                out[rowStart + static_cast<size_t>(x)] =
                    static_cast<unsigned char>(std::min(255, std::max(1, value + noise)));
            }
        }
        std::swap(upper, lower);
    }
}

}  // namespace emu
