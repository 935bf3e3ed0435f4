// An 8-bit grey image with its resolution: what every codec here reads and
// writes.
#ifndef IMAGING_GREYIMAGE_H
#define IMAGING_GREYIMAGE_H

#include <cstddef>
#include <vector>

struct GreyImage {
    int width = 0;
    int height = 0;
    // Pixels per inch, across and down; 0 when the source did not say.
    int xResolution = 0;
    int yResolution = 0;
    // width x height bytes, row after row from the top, 0 = black.
    std::vector<unsigned char> pixels;
};

// Decoders refuse larger images before allocating for them: far beyond any
// finger or palm scan, small enough that a damaged header cannot exhaust memory.
const std::size_t kLargestImagePixels = std::size_t(1) << 26;

// Positive dimensions that the pixel buffer matches exactly.
bool hasPixels(const GreyImage& image);

// Records give their scale per inch (units 1) or per centimetre (units 2); any
// other units leave the resolution unknown, so 0.
int pixelsPerInch(int scale, int units);

#endif
