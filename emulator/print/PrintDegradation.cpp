#include "emulator/print/PrintDegradation.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "emulator/print/FingerprintFrame.h"
#include "emulator/print/Impression.h"
#include "emulator/print/SyntheticFinger.h"

namespace emu {
namespace {

const int kBackground = kBackgroundGrey;
const double kPi = 3.14159265358979323846;
// Larger frames than any sensor's are drawn clean rather than copied around.
const size_t kLargestDegradedFrame = size_t(16) << 20;

uint64_t pixelHash(uint64_t seed, int x, int y) {
    return mixBits(seed ^ (static_cast<uint64_t>(static_cast<uint32_t>(y)) << 32 | static_cast<uint32_t>(x)));
}

unsigned char grey(int value) { return static_cast<unsigned char>(std::min(255, std::max(1, value))); }

class Frame {
public:
    Frame(unsigned char* pixels, int width, int height) : p_(pixels), w_(width), h_(height) {}
    int width() const { return w_; }
    int height() const { return h_; }
    unsigned char& at(int x, int y) { return p_[index(x, y)]; }
    int clamped(int x, int y) const {
        return p_[index(std::min(w_ - 1, std::max(0, x)), std::min(h_ - 1, std::max(0, y)))];
    }
    size_t size() const { return static_cast<size_t>(w_) * static_cast<size_t>(h_); }
    unsigned char* data() { return p_; }

private:
    size_t index(int x, int y) const {
        return static_cast<size_t>(y) * static_cast<size_t>(w_) + static_cast<size_t>(x);
    }
    unsigned char* p_;
    int w_, h_;
};

// Smooth noise 0 to 1023 with features about `scale` pixels apart.
int smoothNoise(uint64_t seed, int x, int y, int scale) {
    int cx = x / scale, cy = y / scale, fx = (x % scale) * 256 / scale, fy = (y % scale) * 256 / scale;
    auto corner = [&](int i, int j) { return static_cast<int>(pixelHash(seed, cx + i, cy + j) & 1023); };
    int top = corner(0, 0) * (256 - fx) + corner(1, 0) * fx;
    int bottom = corner(0, 1) * (256 - fx) + corner(1, 1) * fx;
    return (top * (256 - fy) + bottom * fy) >> 16;
}

// Dry skin leaves ridges in pieces: where the noise falls under the
// threshold, the ridge does not print.
void dry(Frame& f, int dryness, uint64_t seed) {
    int threshold = dryness * 7;
    for (int y = 0; y < f.height(); ++y)
        for (int x = 0; x < f.width(); ++x) {
            int p = f.at(x, y);
            if (p >= kBackground) continue;
            int n = (smoothNoise(seed, x, y, 5) * 3 + smoothNoise(seed + 1, x, y, 2)) / 4;
            int lift = std::min(256, std::max(0, (threshold - n) * 4)) * 230 / 256 + dryness * 64 / 100;
            f.at(x, y) = grey(p + (kBackground - p) * std::min(256, lift) / 256);
        }
}

void darkestNeighbour(const std::vector<unsigned char>& in, std::vector<unsigned char>& out, int w, int h) {
    Frame source(const_cast<unsigned char*>(in.data()), w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int darkest = 255;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) darkest = std::min(darkest, source.clamped(x + dx, y + dy));
            out[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
                static_cast<unsigned char>(darkest);
        }
}

// Wet skin spreads each ridge into the valleys beside it, until neighbours
// merge, and the moisture darkens the whole print.
void wet(Frame& f, int wetness) {
    const int kSteps = 3;
    std::vector<unsigned char> from(f.data(), f.data() + f.size()), to(f.size());
    int depth = wetness * kSteps;  // in hundredths of a spreading step
    for (int step = 0; step < kSteps && depth > 0; ++step, depth -= 100) {
        darkestNeighbour(from, to, f.width(), f.height());
        int t = std::min(100, depth);
        for (size_t i = 0; i < f.size(); ++i)
            from[i] = static_cast<unsigned char>(from[i] + (to[i] - from[i]) * t / 100);
    }
    const int kInk = kBackground - 178;
    for (size_t i = 0; i < f.size(); ++i) {
        int p = from[i];
        f.data()[i] = grey(p > kInk ? p - (p - kInk) * wetness / 400 : p);
    }
}

// A light press prints fainter ridges against the same background.
void press(Frame& f, int pressure) {
    for (size_t i = 0; i < f.size(); ++i) {
        int p = f.data()[i];
        f.data()[i] = grey(kBackground - (kBackground - p) * pressure / 100);
    }
}

// Only part of the finger touches: everything beyond a straight edge, in a
// direction drawn from the seed, is lifted off the glass. The edge is put
// where it leaves `area` percent of the ridge pixels.
void liftPart(Frame& f, int area, uint64_t seed) {
    double angle = static_cast<double>(mixBits(seed) % 360) * kPi / 180;
    int ux = static_cast<int>(std::lround(std::cos(angle) * 256)),
        uy = static_cast<int>(std::lround(std::sin(angle) * 256));
    int reach = f.width() + f.height();
    std::vector<int64_t> histogram(static_cast<size_t>(2 * reach + 1));
    auto distance = [&](int x, int y) { return ((2 * x - f.width()) * ux + (2 * y - f.height()) * uy) / 512; };
    int64_t ridgePixels = 0;
    for (int y = 0; y < f.height(); ++y)
        for (int x = 0; x < f.width(); ++x)
            if (f.at(x, y) < kBackground - 60) {
                ++histogram[static_cast<size_t>(distance(x, y) + reach)];
                ++ridgePixels;
            }
    int64_t lifted = ridgePixels * (100 - area) / 100, seen = 0;
    int edge = -reach;
    while (edge < reach && seen + histogram[static_cast<size_t>(edge + reach)] <= lifted)
        seen += histogram[static_cast<size_t>(edge++ + reach)];
    if (area == 0) edge = reach + 1;
    for (int y = 0; y < f.height(); ++y)
        for (int x = 0; x < f.width(); ++x)
            if (distance(x, y) < edge) f.at(x, y) = static_cast<unsigned char>(kBackground);
}

// The finger turned clockwise about the frame's centre and moved by the
// offset; what comes from outside the frame is bare glass.
void place(Frame& f, int rotation, int offsetX, int offsetY) {
    std::vector<unsigned char> copy(f.data(), f.data() + f.size());
    Frame source(copy.data(), f.width(), f.height());
    double angle = rotation * kPi / 180;
    const int64_t c = std::llround(std::cos(angle) * 65536), s = std::llround(std::sin(angle) * 65536);
    const int64_t cx = int64_t(f.width()) * 32768, cy = int64_t(f.height()) * 32768;
    for (int y = 0; y < f.height(); ++y)
        for (int x = 0; x < f.width(); ++x) {
            int64_t dx = int64_t(x - offsetX) * 65536 + 32768 - cx, dy = int64_t(y - offsetY) * 65536 + 32768 - cy;
            int64_t sx = ((c * dx + s * dy) >> 16) + cx - 32768, sy = ((c * dy - s * dx) >> 16) + cy - 32768;
            int64_t ix = sx >> 16, iy = sy >> 16;
            int fx = static_cast<int>((sx >> 8) & 255), fy = static_cast<int>((sy >> 8) & 255);
            if (ix < 0 || iy < 0 || ix + 1 >= f.width() || iy + 1 >= f.height()) {
                f.at(x, y) = static_cast<unsigned char>(kBackground);
                continue;
            }
            int x0 = static_cast<int>(ix), y0 = static_cast<int>(iy);
            int top = source.at(x0, y0) * (256 - fx) + source.at(x0 + 1, y0) * fx;
            int bottom = source.at(x0, y0 + 1) * (256 - fx) + source.at(x0 + 1, y0 + 1) * fx;
            f.at(x, y) = grey((top * (256 - fy) + bottom * fy + 32768) >> 16);
        }
}

// The finger slid `length` pixels, in a direction drawn from the seed, while
// the frame was read.
void slide(Frame& f, int length, uint64_t seed) {
    double angle = static_cast<double>(mixBits(seed + 7) % 180) * kPi / 180;
    std::vector<int> stepX, stepY;
    for (int k = 0; k < length; ++k) {
        double along = k - (length - 1) / 2.0;
        stepX.push_back(static_cast<int>(std::lround(along * std::cos(angle))));
        stepY.push_back(static_cast<int>(std::lround(along * std::sin(angle))));
    }
    std::vector<unsigned char> copy(f.data(), f.data() + f.size());
    Frame source(copy.data(), f.width(), f.height());
    for (int y = 0; y < f.height(); ++y)
        for (int x = 0; x < f.width(); ++x) {
            int sum = 0;
            for (size_t k = 0; k < stepX.size(); ++k) sum += source.clamped(x + stepX[k], y + stepY[k]);
            f.at(x, y) = grey((sum + length / 2) / length);
        }
}

// Roughly Gaussian: the sum of four uniform bytes, whose standard deviation
// is about 148.
void addNoise(Frame& f, int deviation, uint64_t seed) {
    for (int y = 0; y < f.height(); ++y)
        for (int x = 0; x < f.width(); ++x) {
            uint64_t h = pixelHash(seed + 11, x, y);
            int sum = static_cast<int>((h & 255) + ((h >> 8) & 255) + ((h >> 16) & 255) + ((h >> 24) & 255)) - 510;
            f.at(x, y) = grey(f.at(x, y) + sum * deviation / 148);
        }
}

}  // namespace

void degradePrint(unsigned char* frame, int32_t width, int32_t height, const TouchConditions& c, uint64_t seed) {
    if (!frame || width < 1 || height < 1) return;
    Frame f(frame, width, height);
    uint64_t s = mixBits(seed ^ 0xD1B54A32D192ED03ull);
    if (c.dryness > 0) dry(f, c.dryness, s);
    if (c.wetness > 0) wet(f, c.wetness);
    if (c.pressure < 100) press(f, c.pressure);
    if (c.area < 100) liftPart(f, c.area, s + 3);
    if (c.rotation != 0 || c.offsetX != 0 || c.offsetY != 0) place(f, c.rotation, c.offsetX, c.offsetY);
    if (c.blur > 1) slide(f, c.blur, s);
    if (c.noise > 0) addNoise(f, c.noise, s);
}

void renderCleanPrint(unsigned char* out, int32_t width, int32_t height, size_t limit, uint64_t seed,
                      const TouchConditions& conditions) {
    if (!conditions.fingerGiven) {
        renderFingerprint(out, width, height, limit, seed);
        return;
    }
    PatternClass patternClass =
        conditions.classGiven ? conditions.patternClass : naturalPatternClass(conditions.finger);
    auto finger = cachedSyntheticFinger(conditions.finger, patternClass);
    renderImpression(out, width, height, limit, *finger, drawImpressionPose(conditions.finger, conditions.impression));
}

void renderTouch(unsigned char* out, int32_t width, int32_t height, size_t limit, uint64_t seed,
                 const TouchConditions& conditions) {
    if (!out) return;
    const uint64_t area = width > 0 && height > 0 ? static_cast<uint64_t>(width) * static_cast<uint64_t>(height) : 0;
    if (!conditions.degraded() || area == 0 || area > kLargestDegradedFrame) {
        renderCleanPrint(out, width, height, limit, seed, conditions);
        return;
    }
    const size_t pixels = static_cast<size_t>(area);
    std::vector<unsigned char> frame(pixels);
    renderCleanPrint(frame.data(), width, height, pixels, seed, conditions);
    if (conditions.fingerGiven) seed = mixBits(mixBits(conditions.finger) + conditions.impression);
    degradePrint(frame.data(), width, height, conditions, seed);
    std::copy(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(std::min(limit, pixels)), out);
}

}  // namespace emu
