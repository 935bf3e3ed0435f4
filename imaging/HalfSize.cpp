#include "HalfSize.h"

GreyImage halfSize(const GreyImage& image) {
    GreyImage half;
    if (!hasPixels(image) || image.width < 2 || image.height < 2) return half;
    half.width = image.width / 2;
    half.height = image.height / 2;
    half.xResolution = image.xResolution / 2;
    half.yResolution = image.yResolution / 2;
    half.pixels.reserve(static_cast<size_t>(half.width) * static_cast<size_t>(half.height));
    const size_t stride = static_cast<size_t>(image.width);
    for (int y = 0; y < half.height; ++y)
        for (int x = 0; x < half.width; ++x) {
            const size_t at = static_cast<size_t>(2 * y) * stride + static_cast<size_t>(2 * x);
            const int sum =
                image.pixels[at] + image.pixels[at + 1] + image.pixels[at + stride] + image.pixels[at + stride + 1];
            half.pixels.push_back(static_cast<unsigned char>((sum + 2) / 4));
        }
    return half;
}
