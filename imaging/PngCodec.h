// 8-bit grey PNG with its resolution in a pHYs chunk.
#ifndef IMAGING_PNGCODEC_H
#define IMAGING_PNGCODEC_H

#include <string>
#include <vector>

#include "GreyImage.h"

// Compressed with zlib at its best level; the pHYs chunk is written only
// when the image has a resolution in both directions.
bool encodeGreyPng(const GreyImage& image, std::vector<unsigned char>& png, std::string& error);

// Any PNG of the standard (every colour type and bit depth, interlaced or
// not), colour turned to grey; the resolution is 0 when the file records none
// in pixels per metre. Every chunk's CRC and the image data's Adler-32 are
// checked, the data must hold exactly the header's rows, and the file must
// end with its IEND chunk. False with "not a PNG: ..." when the file does not
// begin as one, "damaged PNG (what, at which byte or row)" when it does, or
// the size when it is larger than kLargestImagePixels. Decoding holds the
// grey image and two rows of the file, never the image at the file's depth.
bool decodeGreyPng(const std::vector<unsigned char>& png, GreyImage& image, std::string& error);

#endif
