// The PNG reader on any bytes, in a heap block of their exact size, and on
// the same bytes with every chunk's CRC made right: it refuses with a reason that tells a file that is not a PNG from a damaged
// one, or the file it accepted is whole by a reading of its own here (every
// chunk's CRC right, IHDR first, IEND last with nothing after it, the image
// data inflating, Adler-32 checked, to exactly the header's rows) and the
// image has the header's size.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <zlib.h>

#include "imaging/PngCodec.h"

namespace {
// The decoder is the same at every size; large images only slow the search.
const uint64_t kLargestFuzzedPixels = 256 * 256;
const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

[[noreturn]] void fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "png reader fuzzer: %s (%s)\n", what, detail.c_str());
    std::abort();
}

uint32_t be32(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

struct Header {
    uint32_t width = 0, height = 0;
    int depth = 0, colour = 0, interlace = 0;
};

int samples(int colour) { return colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1; }

// Bytes of filtered rows the header calls for, every Adam7 pass counted.
uint64_t rawSize(const Header& h) {
    static const int kPasses[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                      {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    static const int kWhole[1][4] = {{0, 0, 1, 1}};
    uint64_t size = 0;
    for (int p = 0; p < (h.interlace ? 7 : 1); ++p) {
        const int* q = h.interlace ? kPasses[p] : kWhole[0];
        const uint64_t w = h.width > uint32_t(q[0]) ? (h.width - q[0] + q[2] - 1) / q[2] : 0;
        const uint64_t rows = h.height > uint32_t(q[1]) ? (h.height - q[1] + q[3] - 1) / q[3] : 0;
        if (w > 0) size += rows * (1 + (w * samples(h.colour) * h.depth + 7) / 8);
    }
    return size;
}

// The accepted file, read again chunk by chunk.
void checkWhole(const std::vector<unsigned char>& png, const GreyImage& image) {
    if (png.size() < 8 || std::memcmp(png.data(), kSignature, 8) != 0)
        fail("accepted a file without the signature", "");
    Header h;
    std::vector<unsigned char> data;
    std::size_t at = 8;
    bool first = true, ended = false;
    while (!ended) {
        if (png.size() - at < 12) fail("accepted a file that ends inside a chunk or without IEND", std::to_string(at));
        const uint32_t length = be32(&png[at]);
        if (length > png.size() - at - 12) fail("accepted a chunk that runs past the end", std::to_string(at));
        const uint32_t crc = static_cast<uint32_t>(crc32(0, &png[at + 4], length + 4));
        if (crc != be32(&png[at + 8 + length])) fail("accepted a chunk whose CRC is wrong", std::to_string(at));
        const std::string type(reinterpret_cast<const char*>(&png[at + 4]), 4);
        if (first != (type == "IHDR")) fail("accepted a file whose first chunk is not IHDR", type);
        if (first) {
            const unsigned char* d = &png[at + 8];
            h.width = be32(d);
            h.height = be32(d + 4);
            h.depth = d[8];
            h.colour = d[9];
            h.interlace = d[12];
        }
        if (type == "IDAT")
            data.insert(data.end(), png.begin() + static_cast<std::ptrdiff_t>(at + 8),
                        png.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
        ended = type == "IEND";
        first = false;
        at += 12 + length;
    }
    if (at != png.size()) fail("accepted bytes after IEND", std::to_string(png.size() - at));
    if (image.width != static_cast<int>(h.width) || image.height != static_cast<int>(h.height) || !hasPixels(image))
        fail("the image does not have the header's size",
             std::to_string(image.width) + "x" + std::to_string(image.height));
    const uint64_t expected = rawSize(h);
    std::vector<unsigned char> raw(static_cast<std::size_t>(expected) + 1);
    uLongf size = static_cast<uLongf>(raw.size());
    const int status = uncompress(raw.data(), &size, data.data(), static_cast<uLong>(data.size()));
    if (status != Z_OK) fail("accepted image data that zlib does not inflate whole", std::to_string(status));
    if (size != expected) fail("accepted image data of another size than the header's rows", std::to_string(size));
}
// The input with every chunk's CRC made right: mutations seldom keep a CRC,
// and without this the search would rarely get past the first chunk.
std::vector<unsigned char> withCrcsMadeRight(std::vector<unsigned char> png) {
    for (std::size_t at = 8; png.size() >= 12 && at <= png.size() - 12;) {
        const uint32_t length = be32(&png[at]);
        if (length > png.size() - at - 12) break;
        const uint32_t crc = static_cast<uint32_t>(crc32(0, &png[at + 4], length + 4));
        for (int i = 0; i < 4; ++i)
            png[at + 8 + length + static_cast<std::size_t>(i)] = static_cast<unsigned char>(crc >> (24 - 8 * i));
        at += 12 + length;
    }
    return png;
}

void checkOne(const std::vector<unsigned char>& bytes) {
    GreyImage image;
    std::string error;
    if (!decodeGreyPng(bytes, image, error)) {
        if (error.empty()) fail("refused without a reason", "");
        const bool signature = bytes.size() >= 4 && std::memcmp(bytes.data(), kSignature, 4) == 0;
        if (signature == (error.rfind("not a PNG", 0) == 0))
            fail("not a PNG and damaged PNG told apart wrongly", error);
        if (!image.pixels.empty()) fail("refused but left pixels", error);
        return;
    }
    checkWhole(bytes, image);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<unsigned char> bytes(data, data + size);
    if (size >= 24 && std::memcmp(data, kSignature, 8) == 0 &&
        static_cast<uint64_t>(be32(data + 16)) * be32(data + 20) > kLargestFuzzedPixels)
        return 0;
    checkOne(bytes);
    const std::vector<unsigned char> repaired = withCrcsMadeRight(bytes);
    if (repaired != bytes) checkOne(repaired);
    return 0;
}
