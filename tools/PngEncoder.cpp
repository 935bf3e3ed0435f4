/*
 * Encodes a grey image as PNG in memory and adds its resolution. The stb encoder writes the whole
 * PNG into the vector through a callback, and then a hand-built pHYs chunk is inserted behind the
 * header. The chunk needs its own big-endian numbers and CRC, which the helpers here supply.
 */
#include "PngEncoder.h"

#include <cmath>
#include <cstdint>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

namespace {

const double kMetresPerInch = 0.0254;
// Signature and the whole IHDR chunk: pHYs goes right after them, before
// the image data as PNG requires.
const std::size_t kAfterHeader = 8 + 4 + 4 + 13 + 4;

// The context is the output vector. It appends, so output handed over in several pieces also comes
// out whole.
void appendToVector(void* context, void* data, int size) {
    std::vector<unsigned char>* out = static_cast<std::vector<unsigned char>*>(context);
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    if (size > 0) out->insert(out->end(), bytes, bytes + size);
}

// PNG stores integers with the highest byte first: 19685, which is 0x4CE5, becomes 00 00 4C E5.
void appendBigEndian32(std::vector<unsigned char>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(value >> shift));
}

uint32_t crc32(const unsigned char* bytes, std::size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= bytes[i];
        // Subtracting the low bit from 0 gives a mask of all ones or all zeros, so the polynomial
        // is applied only when the bit shifted out is 1.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

// 500 pixels per inch give 500 / 0.0254 = 19685.04, stored as 19685.
uint32_t pixelsPerMetre(int pixelsPerInch) {
    return static_cast<uint32_t>(std::lround(pixelsPerInch / kMetresPerInch));
}

std::vector<unsigned char> physicalSizeChunk(int xPixelsPerInch, int yPixelsPerInch) {
    std::vector<unsigned char> chunk;
    // The length counts the data alone: two 4-byte resolutions and the unit byte. With length,
    // type and CRC the chunk takes 21 bytes.
    appendBigEndian32(chunk, 9);
    const std::size_t typeStart = chunk.size();
    chunk.insert(chunk.end(), {'p', 'H', 'Y', 's'});
    appendBigEndian32(chunk, pixelsPerMetre(xPixelsPerInch));
    appendBigEndian32(chunk, pixelsPerMetre(yPixelsPerInch));
    chunk.push_back(1);  // the unit is the metre
    // The CRC covers type and data but not the length, hence the start at typeStart. It is
    // computed before its own bytes are appended.
    appendBigEndian32(chunk, crc32(chunk.data() + typeStart, chunk.size() - typeStart));
    return chunk;
}

}  // namespace

bool encodeGreyPng(const GreyImage& image, std::vector<unsigned char>& png, std::string& error) {
    png.clear();
    if (image.xResolution <= 0 || image.yResolution <= 0) {
        error = "no resolution to record";
        return false;
    }
    // One byte per pixel without row padding, so the stride equals the width. The caller must
    // supply width x height pixels.
    if (!stbi_write_png_to_func(appendToVector, &png, image.width, image.height, 1, image.pixels.data(),
                                image.width) ||
        png.size() < kAfterHeader) {
        error = "the PNG encoder failed";
        return false;
    }
    std::vector<unsigned char> chunk = physicalSizeChunk(image.xResolution, image.yResolution);
    // The offset is 33 bytes; the size test above keeps this position inside the vector.
    png.insert(png.begin() + kAfterHeader, chunk.begin(), chunk.end());
    return true;
}
