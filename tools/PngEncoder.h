// 8-bit grey PNG with its resolution in a pHYs chunk.
#ifndef TOOLS_PNGENCODER_H
#define TOOLS_PNGENCODER_H

#include <string>
#include <vector>

#include "ImageFiles.h"

bool encodeGreyPng(const GreyImage& image, std::vector<unsigned char>& png, std::string& error);

#endif
