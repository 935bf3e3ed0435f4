/*
 * Tests that the pixel buffer matches the size, and converts scales: 197 per centimetre is 500.38,
 * rounded to 500.
 */
#include "GreyImage.h"

#include <cmath>

bool hasPixels(const GreyImage& image) {
    return image.width > 0 && image.height > 0 &&
           image.pixels.size() == static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
}

int pixelsPerInch(int scale, int units) {
    if (units == 1) return scale;
    if (units == 2) return static_cast<int>(std::lround(scale * 2.54));
    return 0;
}
