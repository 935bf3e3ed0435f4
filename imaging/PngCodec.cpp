#include "PngCodec.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <zlib.h>

namespace {

// stb_image_write's own deflate stops far short of zlib's best level: the
// same rows come out about a quarter smaller through zlib.
unsigned char* compressWithZlib(unsigned char* data, int size, int* compressedSize, int /*quality*/) {
    uLongf capacity = compressBound(static_cast<uLong>(size));
    unsigned char* out = static_cast<unsigned char*>(std::malloc(capacity));
    if (!out) return nullptr;
    if (compress2(out, &capacity, data, static_cast<uLong>(size), Z_BEST_COMPRESSION) != Z_OK ||
        capacity > static_cast<uLongf>(INT32_MAX)) {
        std::free(out);
        return nullptr;
    }
    *compressedSize = static_cast<int>(capacity);
    return out;
}

}  // namespace

// Static, so that a program that links another copy of stb keeps its own.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#define STBIW_ZLIB_COMPRESS compressWithZlib
#include <stb_image_write.h>

namespace {

const double kMetresPerInch = 0.0254;
// Signature and the whole IHDR chunk: pHYs goes right after them, before
// the image data as PNG requires.
const std::size_t kAfterHeader = 8 + 4 + 4 + 13 + 4;

// Called by stb with the vector as context. It appends, so the result is the same however many
// pieces the file arrives in, provided the vector starts out empty.
void appendToVector(void* context, void* data, int size) {
    std::vector<unsigned char>* out = static_cast<std::vector<unsigned char>*>(context);
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    if (size > 0) out->insert(out->end(), bytes, bytes + size);
}

void appendBigEndian32(std::vector<unsigned char>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(value >> shift));
}

// 500 per inch gives 500 / 0.0254 = 19685.04, stored as 19685. Reading back, 19685 * 0.0254 =
// 499.999 rounds to 500 again, so the rounding to whole pixels per metre does not shift the
// resolution.
uint32_t pixelsPerMetre(int pixelsPerInch) {
    return static_cast<uint32_t>(std::lround(pixelsPerInch / kMetresPerInch));
}

std::vector<unsigned char> physicalSizeChunk(int xPixelsPerInch, int yPixelsPerInch) {
    std::vector<unsigned char> chunk;
    appendBigEndian32(chunk, 9);
    const std::size_t typeStart = chunk.size();
    chunk.insert(chunk.end(), {'p', 'H', 'Y', 's'});
    appendBigEndian32(chunk, pixelsPerMetre(xPixelsPerInch));
    appendBigEndian32(chunk, pixelsPerMetre(yPixelsPerInch));
    chunk.push_back(1);  // the unit is the metre
    const uLong crc =
        crc32(crc32(0L, Z_NULL, 0), chunk.data() + typeStart, static_cast<uInt>(chunk.size() - typeStart));
    appendBigEndian32(chunk, static_cast<uint32_t>(crc));
    return chunk;
}

}  // namespace

bool encodeGreyPng(const GreyImage& image, std::vector<unsigned char>& png, std::string& error) {
    png.clear();
    if (!hasPixels(image)) {
        error = "no pixels to save";
        return false;
    }
    if (!stbi_write_png_to_func(appendToVector, &png, image.width, image.height, 1, image.pixels.data(), image.width) ||
        png.size() < kAfterHeader) {
        error = "the PNG encoder failed";
        return false;
    }
    if (image.xResolution > 0 && image.yResolution > 0) {
        std::vector<unsigned char> chunk = physicalSizeChunk(image.xResolution, image.yResolution);
        png.insert(png.begin() + kAfterHeader, chunk.begin(), chunk.end());
    }
    return true;
}
