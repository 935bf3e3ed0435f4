#include "imaging/wsq/WsqQuantizer.h"

#include <algorithm>
#include <cmath>

namespace wsq {
namespace {

const double kSmallestVariance = 1.01;
const double kLowBandVarianceSum = 20000.0;
const double kZeroBinRatio = 1.2;
// Keeps every index inside 16 bits however smooth the image.
const double kLargestIndex = 32000.0;

template <typename Visit>
void forEachSample(const std::vector<double>& coefficients, int width, const Rect& r, Visit visit) {
    for (int y = r.y; y < r.y + r.height; ++y) {
        const double* row = coefficients.data() + static_cast<std::ptrdiff_t>(y) * width;
        for (int x = r.x; x < r.x + r.width; ++x) visit(row[x]);
    }
}

double variance(const std::vector<double>& coefficients, int width, const Rect& r) {
    const double n = static_cast<double>(r.width) * r.height;
    if (n < 2) return 0.0;
    double sum = 0.0, squares = 0.0;
    forEachSample(coefficients, width, r, [&](double a) {
        sum += a;
        squares += a * a;
    });
    return std::max(0.0, (squares - sum * sum / n) / (n - 1));
}

// The central part of a subband, away from the borders the extension shapes.
Rect window(const Rect& r) {
    Rect w{r.x + r.width / 8, r.y + 9 * r.height / 32, 3 * r.width / 4, 7 * r.height / 16};
    return static_cast<long>(w.width) * w.height < 2 ? r : w;
}

std::array<double, kCodedSubbands> variances(const std::vector<double>& coefficients, int width, const Tree& tree) {
    std::array<double, kCodedSubbands> v{};
    for (int k = 0; k < kCodedSubbands; ++k) v[k] = variance(coefficients, width, window(tree.subbands[k]));
    // Ridges near an edge of a large platen leave the central windows of
    // the lowest subbands nearly empty.
    if (v[0] + v[1] + v[2] + v[3] < kLowBandVarianceSum)
        for (int k = 0; k < kCodedSubbands; ++k) v[k] = variance(coefficients, width, tree.subbands[k]);
    return v;
}

double areaFraction(int k) { return k < 4 ? 1.0 / 1024 : k < 51 ? 1.0 / 256 : 1.0 / 16; }

double weight(int k) {
    static const double kHighBandWeights[8] = {1.32, 1.08, 1.42, 1.08, 1.32, 1.42, 1.08, 1.08};
    return k < 52 ? 1.0 : kHighBandWeights[k - 52];
}

double largestMagnitude(const std::vector<double>& coefficients, int width, const Rect& r) {
    double largest = 0.0;
    forEachSample(coefficients, width, r, [&](double a) { largest = std::max(largest, std::fabs(a)); });
    return largest;
}

// The reciprocal of the common step q of the bit allocation, or 0 when no
// subband is worth coding.
double commonStep(const std::array<double, kCodedSubbands>& sigma, const std::array<double, kCodedSubbands>& relative,
                  std::array<bool, kCodedSubbands> kept, double bitsPerPixel) {
    for (;;) {
        double area = 0.0;
        for (int k = 0; k < kCodedSubbands; ++k)
            if (kept[k]) area += areaFraction(k);
        if (area <= 0.0) return 0.0;
        double logQ = (bitsPerPixel / area - 1.0) * std::log(2.0) - std::log(2.5);
        for (int k = 0; k < kCodedSubbands; ++k)
            if (kept[k]) logQ -= areaFraction(k) / area * std::log(sigma[k] / relative[k]);
        const double q = std::exp(logQ);
        bool removed = false;
        for (int k = 0; k < kCodedSubbands; ++k) {
            if (kept[k] && relative[k] / q >= 5.0 * sigma[k]) {
                kept[k] = false;
                removed = true;
            }
        }
        if (!removed) return q;
    }
}

double stored16(double value) { return scaled(value, kLargest16).value(); }

}  // namespace

double ScaledInteger::value() const { return mantissa / std::pow(10.0, exponent); }

ScaledInteger scaled(double value, uint32_t largestMantissa) {
    ScaledInteger s;
    if (!(value > 0.0)) return s;
    if (value >= largestMantissa) {
        s.mantissa = largestMantissa;
        return s;
    }
    while (s.exponent < 30 && value * std::pow(10.0, s.exponent + 1) < largestMantissa) ++s.exponent;
    s.mantissa = static_cast<uint32_t>(std::llround(value * std::pow(10.0, s.exponent)));
    return s;
}

Bins allocateBins(const std::vector<double>& coefficients, int width, const Tree& tree, double bitsPerPixel) {
    const std::array<double, kCodedSubbands> v = variances(coefficients, width, tree);
    std::array<double, kCodedSubbands> sigma{}, relative{};
    std::array<bool, kCodedSubbands> kept{};
    for (int k = 0; k < kCodedSubbands; ++k) {
        kept[k] = v[k] >= kSmallestVariance;
        sigma[k] = std::sqrt(v[k]);
        relative[k] = k < 4 ? 1.0 : kept[k] ? 10.0 / (weight(k) * std::log(v[k])) : 0.0;
    }
    Bins bins;
    const double q = commonStep(sigma, relative, kept, bitsPerPixel);
    if (q <= 0.0) return bins;
    for (int k = 0; k < kCodedSubbands; ++k) {
        if (!kept[k]) continue;
        const double floor = largestMagnitude(coefficients, width, tree.subbands[k]) / kLargestIndex;
        bins.width[k] = stored16(std::min<double>(kLargest16, std::max(relative[k] / q, floor)));
        bins.zeroWidth[k] = stored16(std::min<double>(kLargest16, kZeroBinRatio * bins.width[k]));
    }
    return bins;
}

std::vector<int32_t> quantize(const std::vector<double>& coefficients, int width, const Tree& tree, const Bins& bins) {
    std::vector<int32_t> indices;
    indices.reserve(codedSampleCount(tree, bins));
    for (int k = 0; k < kCodedSubbands; ++k) {
        const double q = bins.width[k];
        if (q <= 0.0) continue;
        const double halfZero = bins.zeroWidth[k] / 2;
        forEachSample(coefficients, width, tree.subbands[k], [&](double a) {
            int32_t index = 0;
            if (a > halfZero) index = static_cast<int32_t>(std::floor((a - halfZero) / q)) + 1;
            else if (a < -halfZero) index = static_cast<int32_t>(std::ceil((a + halfZero) / q)) - 1;
            indices.push_back(std::max<int32_t>(-32767, std::min<int32_t>(32767, index)));
        });
    }
    return indices;
}

void dequantize(const std::vector<int32_t>& indices, std::vector<double>& coefficients, int width, const Tree& tree,
                const Bins& bins, double binCentre) {
    std::size_t next = 0;
    for (int k = 0; k < kSubbands; ++k) {
        const Rect& r = tree.subbands[k];
        const double q = k < kCodedSubbands ? bins.width[k] : 0.0;
        const double halfZero = bins.zeroWidth[k] / 2;
        for (int y = r.y; y < r.y + r.height; ++y) {
            double* row = coefficients.data() + static_cast<std::ptrdiff_t>(y) * width;
            for (int x = r.x; x < r.x + r.width; ++x) {
                const int32_t p = q > 0.0 ? indices[next++] : 0;
                row[x] = p > 0 ? (p - binCentre) * q + halfZero : p < 0 ? (p + binCentre) * q - halfZero : 0.0;
            }
        }
    }
}

std::size_t codedSampleCount(const Tree& tree, const Bins& bins) {
    std::size_t count = 0;
    for (int k = 0; k < kCodedSubbands; ++k)
        if (bins.width[k] > 0.0)
            count +=
                static_cast<std::size_t>(tree.subbands[k].width) * static_cast<std::size_t>(tree.subbands[k].height);
    return count;
}

}  // namespace wsq
