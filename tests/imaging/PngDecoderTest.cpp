// The PNG reader: every colour type, depth and filter of the standard read
// to the grey the file means, and damage of every kind refused with what
// is wrong and where.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <zlib.h>

#include "TestImages.h"
#include "imaging/PngCodec.h"

namespace {


std::vector<unsigned char> compressed(const std::vector<unsigned char>& raw) {
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<unsigned char> out(size);
    EXPECT_EQ(compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 6), Z_OK);
    out.resize(size);
    return out;
}

const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// A PNG written the long way: samples given per pixel at the file's depth,
// rows filtered in turn with each of the five filters, Adam7 when asked.
struct PngWriter {
    int width, height, colourType, depth;
    bool interlaced;
    std::vector<std::vector<unsigned>> pixels;  // per pixel, its samples
    std::vector<unsigned char> palette;         // RGB triples

    int samples() const { return colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1; }

    std::vector<unsigned char> packedRow(const std::vector<int>& columns, int y) const {
        std::vector<unsigned char> row;
        unsigned bits = 0;
        int filled = 0;
        for (int x : columns)
            for (unsigned sample : pixels[static_cast<std::size_t>(y * width + x)]) {
                if (depth == 16) {
                    row.push_back(static_cast<unsigned char>(sample >> 8));
                    row.push_back(static_cast<unsigned char>(sample & 0xFF));
                    continue;
                }
                bits = (bits << depth) | sample;
                filled += depth;
                if (filled == 8) {
                    row.push_back(static_cast<unsigned char>(bits));
                    bits = 0;
                    filled = 0;
                }
            }
        if (filled > 0) row.push_back(static_cast<unsigned char>(bits << (8 - filled)));
        return row;
    }

    static int predictor(int filter, int left, int up, int corner) {
        switch (filter) {
            case 1: return left;
            case 2: return up;
            case 3: return (left + up) / 2;
            case 4: {
                const int p = left + up - corner, pa = std::abs(p - left), pb = std::abs(p - up),
                          pc = std::abs(p - corner);
                return pa <= pb && pa <= pc ? left : pb <= pc ? up : corner;
            }
            default: return 0;
        }
    }

    void appendFiltered(std::vector<unsigned char>& raw, const std::vector<unsigned char>& row,
                        const std::vector<unsigned char>& above, int filter) const {
        const std::size_t bpp = static_cast<std::size_t>(std::max(1, samples() * depth / 8));
        raw.push_back(static_cast<unsigned char>(filter));
        for (std::size_t i = 0; i < row.size(); ++i) {
            const int left = i >= bpp ? row[i - bpp] : 0, up = above.empty() ? 0 : above[i],
                      corner = i >= bpp && !above.empty() ? above[i - bpp] : 0;
            raw.push_back(static_cast<unsigned char>(row[i] - predictor(filter, left, up, corner)));
        }
    }

    std::vector<unsigned char> imageData() const {
        static const int kPasses[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                          {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
        static const int kWhole[1][4] = {{0, 0, 1, 1}};
        std::vector<unsigned char> raw;
        int filter = 0;
        for (int pass = 0; pass < (interlaced ? 7 : 1); ++pass) {
            const int* p = interlaced ? kPasses[pass] : kWhole[0];
            std::vector<int> columns;
            for (int x = p[0]; x < width; x += p[2]) columns.push_back(x);
            if (columns.empty()) continue;
            std::vector<unsigned char> above;
            for (int y = p[1]; y < height; y += p[3]) {
                const std::vector<unsigned char> row = packedRow(columns, y);
                appendFiltered(raw, row, above, filter++ % 5);
                above = row;
            }
        }
        return compressed(raw);
    }

    std::vector<unsigned char> file() const {
        std::vector<unsigned char> png(kSignature, kSignature + 8), header;
        put32(header, static_cast<uint32_t>(width));
        put32(header, static_cast<uint32_t>(height));
        header.insert(header.end(), {static_cast<unsigned char>(depth), static_cast<unsigned char>(colourType), 0, 0,
                                     static_cast<unsigned char>(interlaced ? 1 : 0)});
        appendChunk(png, "IHDR", header);
        if (!palette.empty()) appendChunk(png, "PLTE", palette);
        const std::vector<unsigned char> data = imageData();
        // Two image-data chunks, as writers that flush as they go make.
        const std::size_t half = data.size() / 2;
        appendChunk(png, "IDAT",
                    std::vector<unsigned char>(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(half)));
        appendChunk(png, "IDAT",
                    std::vector<unsigned char>(data.begin() + static_cast<std::ptrdiff_t>(half), data.end()));
        appendChunk(png, "IEND", {});
        return png;
    }

    // The grey a viewer shows: low depths scaled to 0-255, 16 bits to their
    // high byte, colour by the luminance weights 77/150/29 of 256.
    unsigned char grey(int x, int y) const {
        const std::vector<unsigned>& s = pixels[static_cast<std::size_t>(y * width + x)];
        const unsigned top = (1u << depth) - 1;
        if (colourType == 3) {
            const std::size_t at = 3 * s[0];
            return static_cast<unsigned char>((palette[at] * 77 + palette[at + 1] * 150 + palette[at + 2] * 29) >> 8);
        }
        if (colourType == 2 || colourType == 6) {
            const unsigned y16 = (s[0] * 77 + s[1] * 150 + s[2] * 29) >> 8;
            return static_cast<unsigned char>(depth == 16 ? y16 >> 8 : y16);
        }
        return static_cast<unsigned char>(depth == 16 ? s[0] >> 8 : s[0] * 255 / top);
    }
};

PngWriter patterned(int colourType, int depth, bool interlaced) {
    PngWriter w{13, 11, colourType, depth, interlaced, {}, {}};
    const unsigned top = (1u << depth) - 1;
    unsigned seed = 7;
    auto next = [&seed]() { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    if (colourType == 3)
        for (unsigned i = 0; i <= top; ++i)
            w.palette.insert(w.palette.end(), {static_cast<unsigned char>(next()), static_cast<unsigned char>(next()),
                                               static_cast<unsigned char>(next())});
    for (int i = 0; i < w.width * w.height; ++i) {
        std::vector<unsigned> samples;
        for (int s = 0; s < w.samples(); ++s) samples.push_back(next() % (top + 1));
        w.pixels.push_back(samples);
    }
    return w;
}

std::string refusal(const std::vector<unsigned char>& png) {
    GreyImage image;
    std::string error;
    EXPECT_FALSE(decodeGreyPng(png, image, error)) << image.width << " x " << image.height;
    EXPECT_TRUE(image.pixels.empty());
    return error;
}

// Offsets of the chunks of a file the tests wrote themselves.
struct Chunk {
    std::string type;
    std::size_t start, length;
};
std::vector<Chunk> chunks(const std::vector<unsigned char>& png) {
    std::vector<Chunk> out;
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::size_t length = (std::size_t(png[at]) << 24) | (std::size_t(png[at + 1]) << 16) |
                                   (std::size_t(png[at + 2]) << 8) | png[at + 3];
        out.push_back({std::string(png.begin() + static_cast<std::ptrdiff_t>(at + 4),
                                   png.begin() + static_cast<std::ptrdiff_t>(at + 8)),
                       at, length});
        at += 12 + length;
    }
    return out;
}

void fixCrc(std::vector<unsigned char>& png, const Chunk& c) {
    const uint32_t crc = static_cast<uint32_t>(crc32(0, &png[c.start + 4], static_cast<uInt>(c.length + 4)));
    for (int i = 0; i < 4; ++i)
        png[c.start + 8 + c.length + static_cast<std::size_t>(i)] = static_cast<unsigned char>(crc >> (24 - 8 * i));
}

}  // namespace

TEST(PngDecoder, EveryColourTypeDepthFilterAndInterlaceReadsToItsGrey) {
    const struct {
        int colourType;
        std::vector<int> depths;
    } kinds[] = {{0, {1, 2, 4, 8, 16}}, {2, {8, 16}}, {3, {1, 2, 4, 8}}, {4, {8, 16}}, {6, {8, 16}}};
    for (const auto& kind : kinds)
        for (int depth : kind.depths)
            for (bool interlaced : {false, true}) {
                SCOPED_TRACE("colour type " + std::to_string(kind.colourType) + ", " + std::to_string(depth) + " bits" +
                             (interlaced ? ", interlaced" : ""));
                const PngWriter w = patterned(kind.colourType, depth, interlaced);
                GreyImage image;
                std::string error;
                ASSERT_TRUE(decodeGreyPng(w.file(), image, error)) << error;
                ASSERT_EQ(image.width, w.width);
                ASSERT_EQ(image.height, w.height);
                for (int y = 0; y < w.height; ++y)
                    for (int x = 0; x < w.width; ++x)
                        ASSERT_EQ(image.pixels[static_cast<std::size_t>(y * w.width + x)], w.grey(x, y))
                            << x << ", " << y;
                EXPECT_EQ(image.xResolution, 0);
            }
}

// Before, chunk CRCs and the Adler-32 went unchecked (a flipped bit changed
// pixels in silence), a short header cropped the image, a missing IEND gave
// "damaged PNG ()" and any other file was "damaged" too.
TEST(PngDecoder, DamageIsRefusedWithWhatIsWrongAndWhere) {
    GreyImage print = demoPrints().front().image;
    std::vector<unsigned char> png;
    std::string error;
    ASSERT_TRUE(encodeGreyPng(print, png, error)) << error;
    const std::vector<Chunk> c = chunks(png);
    ASSERT_EQ(c.size(), 4u);  // IHDR pHYs IDAT IEND
    const Chunk& header = c[0];
    const Chunk& data = c[2];
    auto edited = [&](auto edit) {
        std::vector<unsigned char> copy = png;
        edit(copy);
        return copy;
    };
    auto setHeight = [&](std::vector<unsigned char>& p, uint32_t height) {
        for (int i = 0; i < 4; ++i)
            p[header.start + 12 + static_cast<std::size_t>(i)] = static_cast<unsigned char>(height >> (24 - 8 * i));
        fixCrc(p, header);
    };
    const std::string at = "at byte " + std::to_string(data.start);
    const struct {
        const char* name;
        std::vector<unsigned char> bytes;
        std::string reason;
    } cases[] = {
        {"a flipped image-data bit", edited([&](auto& p) { p[data.start + 8 + data.length / 2] ^= 0x10; }),
         "damaged PNG (chunk IDAT " + at + " has CRC"},
        {"a wrong Adler-32", edited([&](auto& p) {
             p[data.start + 8 + data.length - 1] ^= 1;
             fixCrc(p, data);
         }),
         "incorrect data check"},
        {"fewer rows in the header", edited([&](auto& p) { setHeight(p, 479); }), "more than the 479 rows"},
        {"more rows in the header", edited([&](auto& p) { setHeight(p, 481); }), "end after 480 of the 481 rows"},
        {"no IEND", std::vector<unsigned char>(png.begin(), png.end() - 12),
         "ends at byte " + std::to_string(png.size() - 12) + " without an IEND chunk"},
        {"bytes after IEND", edited([&](auto& p) { p.push_back('x'); }), "1 bytes follow the IEND chunk"},
        {"cut inside the image data",
         std::vector<unsigned char>(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(data.start + 100)),
         "chunk IDAT " + at + " runs past the end of the file"},
        {"text", std::vector<unsigned char>{'h', 'e', 'l', 'l', 'o', '\n'},
         "not a PNG: it does not begin with the PNG signature"},
        {"a text-mode copy", edited([&](auto& p) { p.erase(p.begin() + 4); }), "line-end bytes were changed"},
        {"a bad filter type", edited([&](auto& p) {
             std::vector<unsigned char> raw(1 + 320);
             raw[0] = 7;
             std::vector<unsigned char> out(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(data.start));
             setHeight(out, 1);
             appendChunk(out, "IDAT", compressed(raw));
             appendChunk(out, "IEND", {});
             p = out;
         }),
         "row 1 has filter type 7"},
        {"an unknown critical chunk", edited([&](auto& p) {
             std::vector<unsigned char> extra;
             appendChunk(extra, "ZZZZ", {1, 2});
             p.insert(p.begin() + static_cast<std::ptrdiff_t>(data.start), extra.begin(), extra.end());
         }),
         "chunk ZZZZ " + at + " is a critical chunk"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string reason = refusal(k.bytes);
        EXPECT_NE(reason.find(k.reason), std::string::npos) << reason;
    }
}

// A PNG without a resolution could not be written at all, so a WSQ file
// without one could not become a PNG.
TEST(PngDecoder, AnImageWithoutAResolutionIsWrittenWithoutAPhysicalSizeChunk) {
    GreyImage print = demoPrints().front().image;
    print.xResolution = print.yResolution = 0;
    std::vector<unsigned char> png;
    std::string error;
    ASSERT_TRUE(encodeGreyPng(print, png, error)) << error;
    for (const Chunk& c : chunks(png)) EXPECT_NE(c.type, "pHYs");
    GreyImage back;
    ASSERT_TRUE(decodeGreyPng(png, back, error)) << error;
    EXPECT_EQ(back.pixels, print.pixels);
    EXPECT_EQ(back.xResolution, 0);
}

// stb's own deflate gave 152 KB for a 320 x 480 print; zlib at its best
// level gives about 113 KB.
TEST(PngDecoder, PrintsAreCompressedAtZlibsBestLevel) {
    for (const NamedImage& print : demoPrints()) {
        SCOPED_TRACE(print.name);
        std::vector<unsigned char> png;
        std::string error;
        ASSERT_TRUE(encodeGreyPng(print.image, png, error)) << error;
        EXPECT_LT(png.size(), 125000u);
    }
}
