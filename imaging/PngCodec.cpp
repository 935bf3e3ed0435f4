/*
 * Turns grey images into PNG files and back with stb, and handles the resolution itself, since stb
 * neither writes nor reads it here. Encoding lets stb produce a complete file in memory and then
 * inserts a pHYs chunk behind the header. Decoding first walks the chunks to check their lengths
 * and drop empty image data, then asks stb for the size, and only then for the pixels. The
 * resolution is read last, from the same cleaned bytes.
 */
#include "PngCodec.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include <cstring>
#include <limits>

// Static, so that a program that links another copy of stb keeps its own.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#include <stb_image.h>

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

// The CRC that PNG uses, computed bit by bit without a table. 0u - (crc & 1u) is all ones when the
// low bit is set and zero otherwise, so the polynomial is applied only for a set bit, without a
// branch.
uint32_t crc32(const unsigned char* bytes, std::size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

// 500 per inch gives 500 / 0.0254 = 19685.04, stored as 19685. Reading back, 19685 * 0.0254 =
// 499.999 rounds to 500 again, so the rounding to whole pixels per metre does not shift the
// resolution.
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
    // The CRC covers type and data but not the length field, hence the start at typeStart.
    appendBigEndian32(chunk, crc32(chunk.data() + typeStart, chunk.size() - typeStart));
    return chunk;
}

// The casts come before the shifts because a byte would otherwise be promoted to int, and a high
// bit shifted by 24 would land in its sign. Four bytes must be readable.
uint32_t readBigEndian32(const unsigned char* bytes) {
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
}

int pixelsPerInch(uint32_t pixelsPerMetre) {
    double perInch = std::round(pixelsPerMetre * kMetresPerInch);
    return perInch <= std::numeric_limits<int>::max() ? static_cast<int>(perInch) : 0;
}

// The pHYs chunk's resolution when its unit is the metre; stb does not read it.
void readResolution(const std::vector<unsigned char>& png, GreyImage& image) {
    const unsigned char kType[4] = {'p', 'H', 'Y', 's'};
    // Starts behind the 8-byte signature. A chunk takes at least 12 bytes (length, type, CRC), and
    // the size is tested first because the unsigned subtraction would wrap on a shorter file.
    for (std::size_t at = 8; png.size() >= 12 && at <= png.size() - 12;) {
        uint32_t length = readBigEndian32(&png[at]);
        // Compared against what is left rather than by adding to the offset, so a huge length
        // cannot overflow the sum.
        if (length > png.size() - 12 - at) return;
        // pHYs has to come before the image data, so there is nothing to look for from here on.
        if (std::memcmp(&png[at + 4], "IDAT", 4) == 0) return;
        // The data begins 8 bytes into the chunk: x at 8, y at 12, the unit at 16. With another
        // unit the resolution is left untouched.
        if (length == 9 && std::memcmp(&png[at + 4], kType, 4) == 0 && png[at + 16] == 1) {
            image.xResolution = pixelsPerInch(readBigEndian32(&png[at + 8]));
            image.yResolution = pixelsPerInch(readBigEndian32(&png[at + 12]));
            return;
        }
        at += 12 + static_cast<std::size_t>(length);
    }
}

// The file with its empty image-data chunks left out, or false when a chunk
// before the end chunk runs past the end of the file. Empty chunks hold
// nothing, and stb copies an empty first one from a buffer it has not
// allocated yet; a chunk that runs past the end would have stb allocate for
// its length before it finds the data missing.
bool withoutEmptyImageData(const std::vector<unsigned char>& png, std::vector<unsigned char>& kept) {
    auto from = [&png](std::size_t offset) { return png.begin() + static_cast<std::ptrdiff_t>(offset); };
    // A file shorter than the signature is copied as it is, and stb is left to refuse it.
    std::size_t at = std::min<std::size_t>(8, png.size());
    kept.assign(png.begin(), from(at));
    while (png.size() >= 12 && at <= png.size() - 12) {
        const uint32_t length = readBigEndian32(&png[at]);
        if (length > png.size() - 12 - at) return false;
        const std::size_t end = at + 12 + static_cast<std::size_t>(length);
        if (length != 0 || std::memcmp(&png[at + 4], "IDAT", 4) != 0) kept.insert(kept.end(), from(at), from(end));
        const bool last = std::memcmp(&png[at + 4], "IEND", 4) == 0;
        at = end;
        // Whatever follows the end chunk is not parsed, so stray bytes there cannot be mistaken
        // for a chunk that is too long.
        if (last) break;
    }
    // Copies the rest unchanged: bytes behind the end chunk, or a tail too short to be a chunk.
    kept.insert(kept.end(), from(at), png.end());
    return true;
}

}  // namespace

bool encodeGreyPng(const GreyImage& image, std::vector<unsigned char>& png, std::string& error) {
    png.clear();
    if (image.xResolution <= 0 || image.yResolution <= 0) {
        error = "no resolution to record";
        return false;
    }
    // One channel, with a row stride equal to the width, so the pixels must be packed without
    // padding. The size test guards the insertion below, which needs the 33 bytes of signature and
    // IHDR to be there.
    if (!stbi_write_png_to_func(appendToVector, &png, image.width, image.height, 1, image.pixels.data(),
                                image.width) ||
        png.size() < kAfterHeader) {
        error = "the PNG encoder failed";
        return false;
    }
    std::vector<unsigned char> chunk = physicalSizeChunk(image.xResolution, image.yResolution);
    png.insert(png.begin() + kAfterHeader, chunk.begin(), chunk.end());
    return true;
}

bool decodeGreyPng(const std::vector<unsigned char>& file, GreyImage& image, std::string& error) {
    image = GreyImage();
    std::vector<unsigned char> png;
    if (!withoutEmptyImageData(file, png)) {
        error = "damaged PNG (a chunk runs past the end of the file)";
        return false;
    }
    // stb takes the size as an int, so it is checked before the cast.
    if (png.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        error = "the file is too large";
        return false;
    }
    const int size = static_cast<int>(png.size());
    int width = 0, height = 0, channels = 0;
    // Reads the dimensions without decoding the pixels, so that an oversized image is refused
    // before memory is allocated for it.
    if (!stbi_info_from_memory(png.data(), size, &width, &height, &channels)) {
        error = std::string("not a readable PNG (") + stbi_failure_reason() + ")";
        return false;
    }
    if (static_cast<std::size_t>(width) * static_cast<std::size_t>(height) > kLargestImagePixels) {
        error = "the image is " + std::to_string(width) + " x " + std::to_string(height) + " pixels, too large";
        return false;
    }
    // The final 1 asks for a single grey channel whatever the file holds; channels still receives
    // the file's own count.
    unsigned char* pixels = stbi_load_from_memory(png.data(), size, &width, &height, &channels, 1);
    if (!pixels) {
        error = std::string("damaged PNG (") + stbi_failure_reason() + ")";
        return false;
    }
    image.width = width;
    image.height = height;
    image.pixels.assign(pixels, pixels + static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    // The buffer belongs to stb and is released once the pixels are copied into the image.
    stbi_image_free(pixels);
    readResolution(png, image);
    return true;
}
