// Reads a PNG chunk by chunk and its image data row by row through zlib, so
// that every check sums, every row is accounted for and memory never grows
// past the grey output and two rows of the input, whatever the bit depth.
#include "imaging/PngCodec.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <zlib.h>

#include "imaging/Failure.h"

using imaging::fail;

namespace {

const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
const std::size_t kChunkOverhead = 12;  // length, type, CRC
const uint32_t kLargestChunk = 0x7FFFFFFFu;
const double kMetresPerInch = 0.0254;

enum ColourType { kGrey = 0, kColour = 2, kPalette = 3, kGreyAlpha = 4, kColourAlpha = 6 };

struct Pass {
    int xStart, yStart, xStep, yStep;
};
const Pass kWhole[1] = {{0, 0, 1, 1}};
const Pass kAdam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                        {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

uint32_t bigEndian32(const unsigned char* bytes) {
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
}

std::string hex32(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
    return text;
}

int samplesPerPixel(int colourType) {
    switch (colourType) {
        case kColour: return 3;
        case kGreyAlpha: return 2;
        case kColourAlpha: return 4;
        default: return 1;
    }
}

bool depthAllowed(int colourType, int depth) {
    switch (colourType) {
        case kGrey: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
        case kPalette: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
        case kColour:
        case kGreyAlpha:
        case kColourAlpha: return depth == 8 || depth == 16;
        default: return false;
    }
}

int pixelsPerInch(uint32_t pixelsPerMetre) {
    const double perInch = std::round(pixelsPerMetre * kMetresPerInch);
    return perInch <= std::numeric_limits<int>::max() ? static_cast<int>(perInch) : 0;
}

// The same weights as the PNG decoder the tool used before, so that colour
// files keep their grey values.
unsigned luminance(unsigned r, unsigned g, unsigned b) { return (r * 77 + g * 150 + b * 29) >> 8; }

unsigned paeth(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return static_cast<unsigned>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

class PngDecoder {
public:
    PngDecoder(const std::vector<unsigned char>& file, GreyImage& image) : file_(file), image_(image) {}
    ~PngDecoder() {
        if (inflating_) inflateEnd(&zlib_);
    }
    PngDecoder(const PngDecoder&) = delete;
    PngDecoder& operator=(const PngDecoder&) = delete;

    bool decode(std::string& error) {
        if (!checkSignature(error)) return false;
        std::size_t at = sizeof kSignature;
        for (;;) {
            if (file_.size() - at < kChunkOverhead)
                return damaged(at == file_.size() ? "it ends at byte " + std::to_string(at) + " without an IEND chunk"
                                                  : "it ends inside the chunk at byte " + std::to_string(at),
                               error);
            const uint32_t length = bigEndian32(&file_[at]);
            const std::string type(reinterpret_cast<const char*>(&file_[at + 4]), 4);
            if (!checkChunkFrame(at, length, type, error)) return false;
            const unsigned char* data = &file_[at + 8];
            if (!takeChunk(at, type, data, length, error)) return false;
            const std::size_t end = at + kChunkOverhead + length;
            if (type == "IEND") return finish(end, error);
            at = end;
        }
    }

private:
    bool damaged(const std::string& reason, std::string& error) const {
        return fail("damaged PNG (" + reason + ")", error);
    }

    bool checkSignature(std::string& error) const {
        const bool whole = file_.size() >= sizeof kSignature;
        if (whole && std::memcmp(file_.data(), kSignature, sizeof kSignature) == 0) return true;
        if (file_.size() >= 4 && std::memcmp(file_.data(), kSignature, 4) == 0)
            return damaged("its signature's line-end bytes were changed, as a text-mode copy does", error);
        return fail("not a PNG: it does not begin with the PNG signature", error);
    }

    bool checkChunkFrame(std::size_t at, uint32_t length, const std::string& type, std::string& error) const {
        const std::string where = " at byte " + std::to_string(at);
        for (char c : type)
            if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
                return damaged("the bytes" + where + " are not a chunk type", error);
        if (length > kLargestChunk || length > file_.size() - at - kChunkOverhead)
            return damaged("chunk " + type + where + " runs past the end of the file", error);
        const unsigned char* typeAndData = &file_[at + 4];
        const uint32_t computed =
            static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), typeAndData, static_cast<uInt>(length + 4)));
        const uint32_t stored = bigEndian32(typeAndData + 4 + length);
        if (computed != stored)
            return damaged("chunk " + type + where + " has CRC " + hex32(stored) + " but its bytes give " +
                               hex32(computed),
                           error);
        return true;
    }

    bool takeChunk(std::size_t at, const std::string& type, const unsigned char* data, uint32_t length,
                   std::string& error) {
        const std::string where = "chunk " + type + " at byte " + std::to_string(at);
        if (!headerRead_ && type != "IHDR") return damaged(where + " comes before the IHDR chunk", error);
        if (type == "IHDR") return readHeader(where, data, length, error);
        if (dataEnded_ && type == "IDAT") return damaged(where + " is apart from the other IDAT chunks", error);
        if (dataStarted_ && type != "IDAT") dataEnded_ = true;
        if (type == "PLTE") return readPalette(where, data, length, error);
        if (type == "IDAT") return inflateData(where, data, length, error);
        if (type == "IEND") return length == 0 || damaged(where + " is not empty", error);
        if (type == "pHYs" && !dataStarted_) readResolution(data, length);
        if (type[0] >= 'A' && type[0] <= 'Z')
            return damaged(where + " is a critical chunk this reader does not know", error);
        return true;
    }

    bool readHeader(const std::string& where, const unsigned char* d, uint32_t length, std::string& error) {
        if (headerRead_) return damaged(where + " is a second IHDR chunk", error);
        if (length != 13) return damaged(where + " has " + std::to_string(length) + " bytes, not 13", error);
        headerRead_ = true;
        const uint32_t width = bigEndian32(d), height = bigEndian32(d + 4);
        depth_ = d[8];
        colourType_ = d[9];
        if (width == 0 || height == 0 || width > kLargestChunk || height > kLargestChunk)
            return damaged(where + " gives " + std::to_string(width) + " x " + std::to_string(height) + " pixels",
                           error);
        if (!depthAllowed(colourType_, depth_))
            return damaged(where + " gives colour type " + std::to_string(colourType_) + " at " +
                               std::to_string(depth_) + " bits, not a PNG combination",
                           error);
        if (d[10] != 0 || d[11] != 0 || d[12] > 1)
            return damaged(where + " gives compression " + std::to_string(d[10]) + ", filter " + std::to_string(d[11]) +
                               " and interlace " + std::to_string(d[12]) + "; PNG defines 0, 0 and 0 or 1",
                           error);
        if (static_cast<uint64_t>(width) * height > kLargestImagePixels)
            return fail("the image is " + std::to_string(width) + " x " + std::to_string(height) + " pixels, too large",
                        error);
        bytesPerPixel_ = std::max(1, samplesPerPixel(colourType_) * depth_ / 8);
        const uint64_t longestRow = 1 + (static_cast<uint64_t>(width) * samplesPerPixel(colourType_) * depth_ + 7) / 8;
        // Two rows of the input beside the grey output: no bit depth may
        // make them larger than the output may be.
        if (2 * longestRow > kLargestImagePixels)
            return fail("the image is " + std::to_string(width) + " pixels wide at " +
                            std::to_string(samplesPerPixel(colourType_) * depth_) + " bits a pixel, too wide",
                        error);
        image_.width = static_cast<int>(width);
        image_.height = static_cast<int>(height);
        image_.pixels.assign(static_cast<std::size_t>(width) * height, 0);
        passes_ = d[12] == 1 ? kAdam7 : kWhole;
        passCount_ = d[12] == 1 ? 7 : 1;
        return true;
    }

    bool readPalette(const std::string& where, const unsigned char* d, uint32_t length, std::string& error) {
        if (dataStarted_) return damaged(where + " follows the image data", error);
        if (length == 0 || length % 3 != 0 || length > 3 * 256)
            return damaged(where + " has " + std::to_string(length) + " bytes, not 1 to 256 colours of 3", error);
        paletteSize_ = static_cast<int>(length / 3);
        for (int i = 0; i < paletteSize_; ++i)
            palette_[static_cast<std::size_t>(i)] =
                static_cast<unsigned char>(luminance(d[3 * i], d[3 * i + 1], d[3 * i + 2]));
        return true;
    }

    void readResolution(const unsigned char* d, uint32_t length) {
        if (length != 9 || d[8] != 1) return;  // only the metre is a unit
        image_.xResolution = pixelsPerInch(bigEndian32(d));
        image_.yResolution = pixelsPerInch(bigEndian32(d + 4));
    }

    bool startInflating(const std::string& where, std::string& error) {
        if (colourType_ == kPalette && paletteSize_ == 0) return damaged(where + " comes before the PLTE chunk", error);
        std::memset(&zlib_, 0, sizeof zlib_);
        if (inflateInit(&zlib_) != Z_OK) return fail("zlib cannot start", error);
        inflating_ = true;
        dataStarted_ = true;
        pass_ = -1;
        return nextPass();
    }

    // Moves to the next pass that has pixels; false past the last.
    bool nextPass() {
        while (++pass_ < passCount_) {
            const Pass& p = passes_[pass_];
            passWidth_ = image_.width > p.xStart ? (image_.width - p.xStart + p.xStep - 1) / p.xStep : 0;
            passHeight_ = image_.height > p.yStart ? (image_.height - p.yStart + p.yStep - 1) / p.yStep : 0;
            if (passWidth_ == 0 || passHeight_ == 0) continue;
            rowBytes_ = 1 + (static_cast<std::size_t>(passWidth_) *
                                 static_cast<std::size_t>(samplesPerPixel(colourType_) * depth_) +
                             7) /
                                8;
            row_.assign(rowBytes_, 0);
            previous_.assign(rowBytes_, 0);
            rowInPass_ = 0;
            filled_ = 0;
            return true;
        }
        return false;
    }

    bool inflateData(const std::string& where, const unsigned char* data, uint32_t length, std::string& error) {
        if (!dataStarted_ && !startInflating(where, error)) return false;
        zlib_.next_in = const_cast<Bytef*>(data);
        zlib_.avail_in = length;
        while (zlib_.avail_in > 0) {
            if (streamEnded_) return damaged(where + " holds bytes after the end of the compressed image data", error);
            unsigned char spare = 0;
            const bool rowsLeft = pass_ < passCount_;
            zlib_.next_out = rowsLeft ? &row_[filled_] : &spare;
            zlib_.avail_out = rowsLeft ? static_cast<uInt>(rowBytes_ - filled_) : 1;
            const int status = inflate(&zlib_, Z_NO_FLUSH);
            if (status == Z_DATA_ERROR || status == Z_NEED_DICT || status == Z_MEM_ERROR)
                return damaged("the image data in " + where +
                                   " do not decompress: " + (zlib_.msg ? zlib_.msg : "zlib gives no reason"),
                               error);
            if (!rowsLeft && zlib_.avail_out == 0)
                return damaged("the image data hold more than the " + std::to_string(image_.height) +
                                   " rows the header gives",
                               error);
            if (rowsLeft) {
                filled_ = rowBytes_ - zlib_.avail_out;
                if (filled_ == rowBytes_ && !takeRow(error)) return false;
            }
            if (status == Z_STREAM_END) streamEnded_ = true;
            if (status == Z_BUF_ERROR) break;
        }
        return true;
    }

    bool takeRow(std::string& error) {
        const unsigned filter = row_[0];
        if (filter > 4)
            return damaged("row " + std::to_string(rowInPass_ + 1) +
                               (passCount_ > 1 ? " of pass " + std::to_string(pass_ + 1) : "") + " has filter type " +
                               std::to_string(filter),
                           error);
        unfilter(filter);
        if (!storeRow(error)) return false;
        row_.swap(previous_);
        filled_ = 0;
        if (++rowInPass_ == passHeight_) nextPass();
        return true;
    }

    void unfilter(unsigned filter) {
        unsigned char* r = row_.data() + 1;
        const unsigned char* up = previous_.data() + 1;
        const std::size_t size = rowBytes_ - 1, bpp = static_cast<std::size_t>(bytesPerPixel_);
        switch (filter) {
            case 1:
                for (std::size_t i = bpp; i < size; ++i) r[i] = static_cast<unsigned char>(r[i] + r[i - bpp]);
                break;
            case 2:
                for (std::size_t i = 0; i < size; ++i) r[i] = static_cast<unsigned char>(r[i] + up[i]);
                break;
            case 3:
                for (std::size_t i = 0; i < size; ++i)
                    r[i] = static_cast<unsigned char>(r[i] + ((i >= bpp ? r[i - bpp] : 0) + up[i]) / 2);
                break;
            case 4:
                for (std::size_t i = 0; i < size; ++i)
                    r[i] = static_cast<unsigned char>(
                        r[i] + (i >= bpp ? paeth(r[i - bpp], up[i], up[i - bpp]) : static_cast<unsigned>(up[i])));
                break;
            default: break;
        }
    }

    // Sample `index` of the row, at the file's bit depth.
    unsigned sample(std::size_t index) const {
        const unsigned char* r = row_.data() + 1;
        if (depth_ == 16) return (unsigned(r[2 * index]) << 8) | r[2 * index + 1];
        if (depth_ == 8) return r[index];
        const std::size_t bit = index * static_cast<std::size_t>(depth_);
        return (r[bit / 8] >> (8 - depth_ - static_cast<int>(bit % 8))) & ((1u << depth_) - 1);
    }

    bool storeRow(std::string& error) {
        const Pass& p = passes_[pass_];
        if (colourType_ == kGrey && depth_ == 8 && passCount_ == 1) {
            // What the tool and the scanner write: the row is the grey image's.
            std::memcpy(&image_.pixels[static_cast<std::size_t>(rowInPass_) * static_cast<std::size_t>(image_.width)],
                        row_.data() + 1, static_cast<std::size_t>(image_.width));
            return true;
        }
        const int samples = samplesPerPixel(colourType_);
        const std::size_t y = static_cast<std::size_t>(p.yStart + rowInPass_ * p.yStep);
        for (int x = 0; x < passWidth_; ++x) {
            const std::size_t first = static_cast<std::size_t>(x) * static_cast<std::size_t>(samples);
            unsigned grey = 0;
            if (colourType_ == kPalette) {
                const unsigned index = sample(first);
                if (index >= static_cast<unsigned>(paletteSize_))
                    return damaged("a pixel of row " + std::to_string(y + 1) + " is colour " + std::to_string(index) +
                                       " of a palette of " + std::to_string(paletteSize_),
                                   error);
                grey = palette_[index];
            } else if (colourType_ == kColour || colourType_ == kColourAlpha) {
                grey = luminance(sample(first), sample(first + 1), sample(first + 2));
                if (depth_ == 16) grey >>= 8;
            } else {
                grey = sample(first);
                grey = depth_ == 16 ? grey >> 8 : grey * (255u / ((1u << depth_) - 1));
            }
            const std::size_t column = static_cast<std::size_t>(p.xStart + x * p.xStep);
            image_.pixels[y * static_cast<std::size_t>(image_.width) + column] = static_cast<unsigned char>(grey);
        }
        return true;
    }

    std::size_t rowsDecoded() const {
        std::size_t rows = 0;
        for (int q = 0; q < passCount_ && q <= pass_; ++q) {
            const Pass& p = passes_[q];
            const int width = image_.width > p.xStart ? (image_.width - p.xStart + p.xStep - 1) / p.xStep : 0;
            const int height = image_.height > p.yStart ? (image_.height - p.yStart + p.yStep - 1) / p.yStep : 0;
            if (width > 0) rows += static_cast<std::size_t>(q < pass_ ? height : rowInPass_);
        }
        return rows;
    }

    std::size_t rowsExpected() const {
        std::size_t rows = 0;
        for (int q = 0; q < passCount_; ++q) {
            const Pass& p = passes_[q];
            const int width = image_.width > p.xStart ? (image_.width - p.xStart + p.xStep - 1) / p.xStep : 0;
            const int height = image_.height > p.yStart ? (image_.height - p.yStart + p.yStep - 1) / p.yStep : 0;
            if (width > 0) rows += static_cast<std::size_t>(height);
        }
        return rows;
    }

    bool finish(std::size_t end, std::string& error) {
        if (!dataStarted_) return damaged("it has no IDAT chunk", error);
        if (pass_ < passCount_)
            return damaged("the image data end after " + std::to_string(rowsDecoded()) + " of the " +
                               std::to_string(rowsExpected()) + " rows the header gives" +
                               (filled_ > 0 ? " and " + std::to_string(filled_) + " bytes of the next" : ""),
                           error);
        if (!streamEnded_) return damaged("the compressed image data are cut short before their Adler-32 check", error);
        if (end != file_.size())
            return damaged(std::to_string(file_.size() - end) + " bytes follow the IEND chunk at byte " +
                               std::to_string(end - kChunkOverhead),
                           error);
        return true;
    }

    const std::vector<unsigned char>& file_;
    GreyImage& image_;
    z_stream zlib_{};
    bool inflating_ = false, headerRead_ = false, dataStarted_ = false, dataEnded_ = false, streamEnded_ = false;
    int depth_ = 0, colourType_ = 0, bytesPerPixel_ = 1, paletteSize_ = 0;
    std::array<unsigned char, 256> palette_{};
    const Pass* passes_ = kWhole;
    int passCount_ = 1, pass_ = 0, passWidth_ = 0, passHeight_ = 0, rowInPass_ = 0;
    std::size_t rowBytes_ = 0, filled_ = 0;
    std::vector<unsigned char> row_, previous_;
};

}  // namespace

bool decodeGreyPng(const std::vector<unsigned char>& file, GreyImage& image, std::string& error) {
    image = GreyImage();
    if (PngDecoder(file, image).decode(error)) return true;
    image = GreyImage();
    return false;
}
