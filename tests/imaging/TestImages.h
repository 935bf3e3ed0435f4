// Images the codec tests run on: the emulator's prints and synthetic
// patterns, and the figures the WSQ goals are stated in.
#ifndef TESTS_IMAGING_TESTIMAGES_H
#define TESTS_IMAGING_TESTIMAGES_H

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/GreyImage.h"

GreyImage flatImage(int width, int height, unsigned char level, int ppi = 500);
// Vertical bars of `period` pixels, dark and light.
GreyImage stripesImage(int width, int height, int period);
GreyImage noiseImage(int width, int height, uint32_t seed);
// Columns running 0 to 255 from left to right.
GreyImage gradientImage(int width, int height);
// Ridges of about 9 pixels, +-100 grey levels with some noise, on white.
GreyImage ridgeImage(int width, int height, uint32_t seed);

struct NamedImage {
    std::string name;
    GreyImage image;
};
// The five prints of the demo scenario, 320 x 480 at 500 ppi, drawn as the
// emulator draws them for that scenario.
std::vector<NamedImage> demoPrints();

// Root-mean-square error in grey levels; infinite when the sizes differ.
// PNG files built by hand: a 32-bit number most significant byte first, and
// a chunk with its length and CRC.
void put32(std::vector<unsigned char>& out, uint32_t value);
void appendChunk(std::vector<unsigned char>& png, const char* type, const std::vector<unsigned char>& data);

double rmse(const GreyImage& original, const GreyImage& decoded);
double psnr(const GreyImage& original, const GreyImage& decoded);

#endif
