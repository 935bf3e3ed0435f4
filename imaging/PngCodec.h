// 8-bit grey PNG with its resolution in a pHYs chunk.
#ifndef IMAGING_PNGCODEC_H
#define IMAGING_PNGCODEC_H

#include <string>
#include <vector>

#include "GreyImage.h"

bool encodeGreyPng(const GreyImage& image, std::vector<unsigned char>& png, std::string& error);

// Any PNG the decoder reads, colour turned to grey; the resolution is 0 when
// the file records none in pixels per metre. False with a reason when the
// file is damaged, not a PNG or larger than kLargestImagePixels.
bool decodeGreyPng(const std::vector<unsigned char>& png, GreyImage& image, std::string& error);

#endif
