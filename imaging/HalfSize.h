// An image at half its width and height, each pixel the mean of a box of
// four: a thumbnail that keeps the grey levels of a print.
#ifndef IMAGING_HALFSIZE_H
#define IMAGING_HALFSIZE_H

#include "GreyImage.h"

// The resolution halves too; an odd last row or column is dropped. An image
// without pixels, or one pixel wide or high, gives an image without pixels.
GreyImage halfSize(const GreyImage& image);

#endif
