#include "TestImages.h"

#include <cmath>
#include <limits>

#include <zlib.h>

#include "emulator/print/FingerprintFrame.h"

namespace {

GreyImage blank(int width, int height, int ppi) {
    return GreyImage{width, height, ppi, ppi,
                     std::vector<unsigned char>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height))};
}

// The recurrence relies on unsigned arithmetic wrapping at 2^32. The low eight bits are dropped
// because in such a generator they repeat after at most 256 steps.
uint32_t nextRandom(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// The emulator's frame seed: the touch number times this, plus the number of
// the attach (the demo's second scanner is the second attach).
const uint64_t kTouchSeedStep = 0x9E3779B97F4A7C15ull;

}  // namespace

GreyImage flatImage(int width, int height, unsigned char level, int ppi) {
    GreyImage image = blank(width, height, ppi);
    image.pixels.assign(image.pixels.size(), level);
    return image;
}

GreyImage stripesImage(int width, int height, int period) {
    GreyImage image = blank(width, height, 500);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.pixels[static_cast<std::size_t>(y) * width + x] = (x / period) % 2 ? 220 : 30;
    return image;
}

GreyImage noiseImage(int width, int height, uint32_t seed) {
    GreyImage image = blank(width, height, 500);
    for (unsigned char& p : image.pixels) p = static_cast<unsigned char>(nextRandom(seed));
    return image;
}

GreyImage gradientImage(int width, int height) {
    GreyImage image = blank(width, height, 500);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.pixels[static_cast<std::size_t>(y) * width + x] =
                static_cast<unsigned char>(x * 255 / std::max(1, width - 1));
    return image;
}

GreyImage ridgeImage(int width, int height, uint32_t seed) {
    GreyImage image = blank(width, height, 500);
    const double cx = width / 2.0, cy = height / 2.0, radius = std::min(width, height) * 0.45;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double dx = x - cx, dy = (y - cy) * 0.8;
            double value = 255.0;
            if (dx * dx + dy * dy < radius * radius) {
                const double phase =
                    std::sqrt(dx * dx + dy * dy + 40.0 * std::sin(x * 0.01)) * 2.0 * 3.14159265358979 / 9.0;
                value = 140.0 + 100.0 * std::sin(phase) + static_cast<double>(nextRandom(seed) % 21) - 10.0;
            }
            image.pixels[static_cast<std::size_t>(y) * width + x] =
                static_cast<unsigned char>(std::max(0.0, std::min(255.0, value)));
        }
    }
    return image;
}

std::vector<NamedImage> demoPrints() {
    const struct { int touch, attach; } touches[] = {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 2}};
    std::vector<NamedImage> prints;
    for (const auto& t : touches) {
        GreyImage image = blank(320, 480, 500);
        emu::renderFingerprint(image.pixels.data(), 320, 480, image.pixels.size(),
                               static_cast<uint64_t>(t.touch) * kTouchSeedStep + static_cast<uint64_t>(t.attach));
        prints.push_back({"demo touch " + std::to_string(t.touch), image});
    }
    return prints;
}

double rmse(const GreyImage& original, const GreyImage& decoded) {
    if (original.pixels.size() != decoded.pixels.size() || original.pixels.empty())
        return std::numeric_limits<double>::infinity();
    double squares = 0.0;
    for (std::size_t i = 0; i < original.pixels.size(); ++i) {
        const double d = static_cast<double>(original.pixels[i]) - decoded.pixels[i];
        squares += d * d;
    }
    return std::sqrt(squares / static_cast<double>(original.pixels.size()));
}

double psnr(const GreyImage& original, const GreyImage& decoded) {
    // Images that cannot be compared get 0 and so miss any positive floor. An RMSE of 6 gives 20 *
    // log10(42.5), about 32.6 dB.
    const double error = rmse(original, decoded);
    if (std::isinf(error)) return 0.0;
    if (error == 0.0) return 1000.0;
    return 20.0 * std::log10(255.0 / error);
}

void put32(std::vector<unsigned char>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(value >> shift));
}

void appendChunk(std::vector<unsigned char>& png, const char* type, const std::vector<unsigned char>& data) {
    put32(png, static_cast<uint32_t>(data.size()));
    std::vector<unsigned char> typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    png.insert(png.end(), typed.begin(), typed.end());
    put32(png, static_cast<uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}
