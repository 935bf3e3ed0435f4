// The scalar quantization of WSQ: how wide each subband's bins are for a
// target bit rate, and the dead-zone quantizer and its inverse.
#ifndef IMAGING_WSQQUANTIZER_H
#define IMAGING_WSQQUANTIZER_H

#include <array>
#include <cstdint>
#include <vector>

#include "imaging/wsq/WsqTransform.h"

namespace wsq {

// The largest value a 16-bit field of the stream holds.
const uint32_t kLargest16 = 65535;

struct Bins {
    std::array<double, kSubbands> width{};      // Q_k; 0 = subband not coded
    std::array<double, kSubbands> zeroWidth{};  // Z_k
};

// Bin widths for the transformed image at `bitsPerPixel`, already rounded to
// the values the stream can carry.
Bins allocateBins(const std::vector<double>& coefficients, int width, const Tree& tree, double bitsPerPixel);

// The indices of every coded subband in ascending order, raster order inside.
std::vector<int32_t> quantize(const std::vector<double>& coefficients, int width, const Tree& tree, const Bins& bins);

// Writes the coefficients of every subband (zeros where none are coded);
// `indices` holds exactly as many values as the coded subbands have samples.
void dequantize(const std::vector<int32_t>& indices, std::vector<double>& coefficients, int width, const Tree& tree,
                const Bins& bins, double binCentre);

// Samples of the subbands that bins code.
std::size_t codedSampleCount(const Tree& tree, const Bins& bins);

// A real number as the stream stores it: mantissa / 10^exponent, the
// exponent as large as the mantissa's width allows.
struct ScaledInteger {
    uint8_t exponent = 0;
    uint32_t mantissa = 0;
    double value() const;
};
ScaledInteger scaled(double value, uint32_t largestMantissa);

}  // namespace wsq

#endif
