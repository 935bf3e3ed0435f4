// WSQ streams: the goals on the demo's prints, the layout other decoders
// rely on, the synthetic edge cases, and damaged input.
#include <gtest/gtest.h>

#include <cmath>
#include <array>
#include <cstdint>
#include <random>
#include <string>

#include "TestImages.h"
#include "imaging/wsq/WsqCodec.h"
#include "imaging/wsq/WsqStream.h"

namespace {

// Byte offsets of one piece of a stream; end is where the next piece starts. This is a separate
// type from wsq::Segment, which holds parsed contents.
struct Segment {
    uint16_t marker;
    std::size_t start;  // of the marker
    std::size_t end;    // past the segment and, for a block, its data
};

uint16_t u16(const std::vector<unsigned char>& b, std::size_t at) {
    return static_cast<uint16_t>(b[at] << 8 | b[at + 1]);
}

// The stream cut into its segments, read independently of the decoder.
std::vector<Segment> segments(const std::vector<unsigned char>& b) {
    std::vector<Segment> out;
    std::size_t at = 0;
    while (at + 2 <= b.size()) {
        const uint16_t marker = u16(b, at);
        Segment s{marker, at, at + 2};
        // The start and end markers stand alone. The others carry a length that counts its own two
        // bytes but not the marker, so a five-letter comment has length 7 and takes 9 bytes.
        if (marker != 0xFFA0 && marker != 0xFFA1) s.end += u16(b, at + 2);
        // A block's length covers only its header, so the coded data behind it has to be scanned.
        // A data byte 0xFF is followed by a stuffed 0, which means 0xFF with a non-zero byte after
        // it is the next marker.
        if (marker == 0xFFA3)
            while (s.end + 1 < b.size() && !(b[s.end] == 0xFF && b[s.end + 1] != 0)) ++s.end;
        out.push_back(s);
        at = s.end;
        // Bytes after the end marker are left out, so comparing the last end with the stream's
        // size shows whether anything trails it.
        if (marker == 0xFFA1) break;
    }
    return out;
}

std::vector<unsigned char> encoded(const GreyImage& image, double rate = 0.75, int smallestSide = 256) {
    std::vector<unsigned char> wsq;
    std::string error;
    WsqOptions options;
    options.bitsPerPixel = rate;
    options.smallestSide = smallestSide;
    // EXPECT, since ASSERT needs a function that returns void. After a failure the caller goes on
    // with whatever wsq holds.
    EXPECT_TRUE(encodeWsq(image, wsq, error, options)) << error;
    return wsq;
}

GreyImage decoded(const std::vector<unsigned char>& wsq) {
    GreyImage image;
    std::string error;
    EXPECT_TRUE(decodeWsq(wsq, image, error)) << error;
    return image;
}

// Three bytes hold a decimal exponent and a 16-bit mantissa: 2, 0x04, 0xD2 reads as 1234 / 10^2 =
// 12.34.
double scaled(const std::vector<unsigned char>& b, std::size_t at) { return u16(b, at + 1) / std::pow(10.0, b[at]); }

TEST(WsqCodec, DemoPrintsMeetTheSizeAndQualityGoalsAtTheDefaultRate) {
    for (const NamedImage& print : demoPrints()) {
        SCOPED_TRACE(print.name);
        const std::vector<unsigned char> wsq = encoded(print.image);
        // A ratio of at least 15 to 1: 153600 pixels allow 10240 bytes, less than the 14400 that
        // 0.75 bits per pixel would fill.
        EXPECT_LE(wsq.size() * 15, print.image.pixels.size());
        const GreyImage back = decoded(wsq);
        EXPECT_GE(psnr(print.image, back), 28.0);
        EXPECT_EQ(back.xResolution, 500);
    }
}

TEST(WsqCodec, StreamHasTheSegmentsTablesAndCommentOfInteroperableFiles) {
    const GreyImage print = demoPrints().front().image;
    const std::vector<unsigned char> wsq = encoded(print);
    std::vector<uint16_t> order;
    const std::vector<Segment> parts = segments(wsq);
    for (const Segment& s : parts) order.push_back(s.marker);
    const std::vector<uint16_t> expected = {0xFFA0, 0xFFA8, 0xFFA4, 0xFFA5, 0xFFA2, 0xFFA6,
                                            0xFFA3, 0xFFA6, 0xFFA3, 0xFFA3, 0xFFA1};
    ASSERT_EQ(order, expected);
    EXPECT_EQ(parts.back().end, wsq.size());

    const std::string comment(wsq.begin() + 6, wsq.begin() + static_cast<std::ptrdiff_t>(parts[1].end));
    EXPECT_EQ(comment,
              "NIST_COM 9\nPIX_WIDTH 320\nPIX_HEIGHT 480\nPIX_DEPTH 8\nPPI 500\nLOSSY 1\nCOLORSPACE GRAY\n"
              "COMPRESSION WSQ\nWSQ_BITRATE 0.750000");

    const std::size_t dtt = parts[2].start;
    EXPECT_EQ(u16(wsq, dtt + 2), 58);
    EXPECT_EQ(wsq[dtt + 4], 9);
    EXPECT_EQ(wsq[dtt + 5], 7);
    // h0(0): sign 0, exponent 9, mantissa 852698679.
    EXPECT_EQ(wsq[dtt + 6], 0);
    EXPECT_EQ(wsq[dtt + 7], 9);
    EXPECT_EQ((uint32_t(u16(wsq, dtt + 8)) << 16) | u16(wsq, dtt + 10), 852698679u);
    const double filters[9] = {0.852698679009, 0.377402855613,  -0.110624404418, -0.023849465020, 0.037828455507,
                               0.788485616406, -0.418092273222, -0.040689417609, 0.064538882629};
    for (int i = 0; i < 9; ++i) {
        const std::size_t at = dtt + 6 + 6 * static_cast<std::size_t>(i);
        const uint32_t mantissa = (uint32_t(u16(wsq, at + 2)) << 16) | u16(wsq, at + 4);
        const double value = (wsq[at] ? -1.0 : 1.0) * mantissa / std::pow(10.0, wsq[at + 1]);
        EXPECT_NEAR(value, filters[i], 1e-9) << "coefficient " << i;
    }

    const std::size_t dqt = parts[3].start;
    EXPECT_EQ(u16(wsq, dqt + 2), 389);
    EXPECT_EQ(wsq[dqt + 4], 2);
    EXPECT_EQ(u16(wsq, dqt + 5), 44);
    int coded = 0;
    for (int k = 0; k < 64; ++k) {
        const std::size_t entry = dqt + 7 + 6 * static_cast<std::size_t>(k);
        const double q = scaled(wsq, entry), z = scaled(wsq, entry + 3);
        if (k >= 60) {
            EXPECT_EQ(q, 0.0) << k;
        }
        if (q > 0) ++coded;
        EXPECT_NEAR(z, 1.2 * q, 1.2 * q * 1e-3 + 1e-9) << k;
    }
    EXPECT_GT(coded, 20);

    const std::size_t sof = parts[4].start;
    EXPECT_EQ(u16(wsq, sof + 2), 17);
    EXPECT_EQ(wsq[sof + 4], 0);
    EXPECT_EQ(wsq[sof + 5], 255);
    EXPECT_EQ(u16(wsq, sof + 6), 480) << "height before width";
    EXPECT_EQ(u16(wsq, sof + 8), 320);
    EXPECT_EQ(wsq[sof + 16], 2) << "encoder number";
    EXPECT_EQ(wsq[parts[6].start + 4], 0) << "block 1 uses table 0";
    EXPECT_EQ(wsq[parts[8].start + 4], 1);
    EXPECT_EQ(wsq[parts[9].start + 4], 1);
    for (const Segment& s : parts)
        if (s.marker == 0xFFA7) ADD_FAILURE() << "a restart interval";
}

TEST(WsqCodec, EncodingIsDeterministic) {
    const GreyImage print = demoPrints()[1].image;
    EXPECT_EQ(encoded(print), encoded(print));
}

TEST(WsqCodec, FlatImagesComeBackExactlyFromTinyStreamsWithNothingCoded) {
    for (unsigned char level : {0, 128, 255}) {
        // Without the cast the trace would print the level as a character.
        SCOPED_TRACE(static_cast<int>(level));
        const GreyImage flat = flatImage(300, 260, level);
        const std::vector<unsigned char> wsq = encoded(flat);
        // The start marker and the transform, quantization and frame segments take 472 bytes (2 +
        // 60 + 391 + 19), which leaves under 228 for everything else.
        EXPECT_LT(wsq.size(), 700u);
        EXPECT_EQ(decoded(wsq).pixels, flat.pixels);
        const std::size_t dqt = segments(wsq)[3].start;
        // With all widths 0 no subband carries data, so the grey level has to come from the shift
        // in the frame header.
        for (int k = 0; k < 64; ++k) EXPECT_EQ(scaled(wsq, dqt + 7 + 6 * static_cast<std::size_t>(k)), 0.0) << k;
    }
}

TEST(WsqCodec, SyntheticPatternsAndOddSizesDecodeToTheirSizeWithinTheRateBound) {
    struct Case {
        std::string name;
        GreyImage image;
        double smallestPsnr;
    };
    // 40 dB allows an RMSE of about 2.6, 30 dB about 8.1 and 20 dB 25.5. The floor of 0 for noise
    // leaves only its dimensions and file size to check.
    const Case cases[] = {
        {"gradient", gradientImage(256, 300), 40.0},  // a guard against wide bins on smooth images
        {"ridges 500x500", ridgeImage(500, 500, 3), 30.0},
        {"stripes", stripesImage(333, 257, 5), 20.0},
        {"noise", noiseImage(257, 333, 9), 0.0},
        {"ridges 301x511", ridgeImage(301, 511, 4), 28.0},
        {"ridges 1001x999", ridgeImage(1001, 999, 5), 30.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<unsigned char> wsq = encoded(c.image);
        // The 1000 bytes are room for headers and tables on top of the rate: 257x333 gives 8023 +
        // 1000.
        EXPECT_LE(wsq.size(), 0.75 * c.image.pixels.size() / 8 + 1000);
        const GreyImage back = decoded(wsq);
        EXPECT_EQ(back.width, c.image.width);
        EXPECT_EQ(back.height, c.image.height);
        EXPECT_GE(psnr(c.image, back), c.smallestPsnr);
    }
}

// Ridges of about 9 pixels, +-100 grey levels, noise and a white
// background behave like real prints; the noise alone is an RMSE of 6, so
// these images sit near the top of the quality band.
TEST(WsqCodec, SyntheticPrintsStayWithinTheQualityAndSizeBandsOfRealPrints) {
    const GreyImage print = ridgeImage(500, 500, 3);
    const double rawBytes = static_cast<double>(print.pixels.size());
    for (double rate : {0.75, 2.25}) {
        SCOPED_TRACE(rate);
        const std::vector<unsigned char> wsq = encoded(print, rate);
        // 250000 pixels at 0.75 bits make 23437.5 bytes, so the file must lie between about 4688
        // and 24437. The lower limit catches an encoder that gets small by throwing detail away.
        const double target = rate * rawBytes / 8;
        EXPECT_LE(wsq.size(), target + 1000);
        EXPECT_GE(wsq.size(), target / 5);
        const double error = rmse(print, decoded(wsq));
        if (rate == 0.75) {
            EXPECT_LE(error, 8.0);
        } else {
            // The higher rate has no fixed limit; it only has to beat the error at 0.75.
            EXPECT_LT(error, rmse(print, decoded(encoded(print, 0.75))));
        }
    }
}

// Odd halves at every split are where a tree that is off by one sample
// makes the blocks and the quantization table disagree.
TEST(WsqCodec, OddAndNonSquareSizesCodeAsManyIndicesAsTheQuantizationTableImplies) {
    for (auto size : {std::make_pair(257, 333), {333, 257}, {301, 511}, {1001, 999}}) {
        SCOPED_TRACE(std::to_string(size.first) + "x" + std::to_string(size.second));
        const GreyImage print = ridgeImage(size.first, size.second, 6);
        const std::vector<unsigned char> wsq = encoded(print);
        std::vector<wsq::Segment> parts;
        std::string error;
        ASSERT_TRUE(wsq::readSegments(wsq, parts, error)) << error;

        const wsq::Tree tree = wsq::decompositionTree(size.first, size.second);
        std::size_t implied = 0;
        for (int k = 0; k < wsq::kCodedSubbands; ++k)
            if (parts[3].quantization.width[k].mantissa > 0)
                implied += static_cast<std::size_t>(tree.subbands[k].width * tree.subbands[k].height);
        EXPECT_GT(implied, 0u);

        std::array<wsq::HuffmanTable, wsq::kTableSlots> tables;
        std::vector<int32_t> indices;
        for (const wsq::Segment& s : parts) {
            for (const wsq::DefinedTable& d : s.huffman) tables[d.id] = d.table;
            if (s.marker == wsq::kStartOfBlock) {
                ASSERT_TRUE(
                    wsq::decodeBlock(s.data.data(), s.data.size(), tables[s.blockTable], SIZE_MAX, indices, error))
                    << error;
            }
        }
        EXPECT_EQ(indices.size(), implied);

        const GreyImage back = decoded(wsq);
        EXPECT_EQ(back.width, size.first);
        EXPECT_EQ(back.height, size.second);
        EXPECT_LE(rmse(print, back), 8.0);
    }
}

TEST(WsqCodec, HigherRatesGiveLargerFilesAndBetterImages) {
    const GreyImage print = demoPrints()[2].image;
    const std::vector<unsigned char> low = encoded(print, 0.75), high = encoded(print, 2.25);
    // Three times the rate must give more than twice the bytes. The 3 dB below mean an RMSE lower
    // by a factor of about 1.41.
    EXPECT_GT(high.size(), low.size() * 2);
    EXPECT_GT(psnr(print, decoded(high)), psnr(print, decoded(low)) + 3.0);
}

TEST(WsqCodec, ImagesUnder256PixelsAreRefusedUnlessTheSystemIsClosed) {
    std::vector<unsigned char> wsq;
    std::string error;
    EXPECT_TRUE(encodeWsq(ridgeImage(256, 256, 1), wsq, error)) << error;
    // One side at 255 is enough for a refusal, although the other is well above the limit.
    EXPECT_FALSE(encodeWsq(ridgeImage(255, 300, 1), wsq, error));
    EXPECT_NE(error.find("256"), std::string::npos) << error;
    WsqOptions badRate;
    badRate.bitsPerPixel = 0.0;
    EXPECT_FALSE(encodeWsq(ridgeImage(256, 256, 1), wsq, error, badRate));
    for (auto size : {std::make_pair(1, 1), {16, 16}, {80, 80}, {3, 200}}) {
        SCOPED_TRACE(std::to_string(size.first) + "x" + std::to_string(size.second));
        const GreyImage small = noiseImage(size.first, size.second, 5);
        // A smallestSide of 1 lifts the limit. Only the dimensions are compared, since the point
        // is that tiny and very narrow images pass through both directions.
        const GreyImage back = decoded(encoded(small, 0.75, 1));
        EXPECT_EQ(back.width, size.first);
        EXPECT_EQ(back.height, size.second);
    }
}

TEST(WsqCodec, ResolutionComesFromTheCommentAndIsUnknownWithoutIt) {
    GreyImage print = demoPrints().front().image;
    print.xResolution = print.yResolution = 1000;
    std::vector<unsigned char> wsq = encoded(print);
    WsqFrame frame;
    std::string error;
    ASSERT_TRUE(readWsqFrame(wsq, frame, error)) << error;
    EXPECT_EQ(frame.width, 320);
    EXPECT_EQ(frame.height, 480);
    EXPECT_EQ(frame.pixelsPerInch, 1000);
    const Segment comment = segments(wsq)[1];
    wsq.erase(wsq.begin() + static_cast<std::ptrdiff_t>(comment.start),
              wsq.begin() + static_cast<std::ptrdiff_t>(comment.end));
    EXPECT_EQ(decoded(wsq).xResolution, 0);
}

// Tables and comments where other writers put them decode the same.
TEST(WsqCodec, TablesAndCommentsAnywhereTheFormatAllowsDecodeToTheSamePixels) {
    const std::vector<unsigned char> original = encoded(demoPrints()[3].image);
    const std::vector<unsigned char> pixels = decoded(original).pixels;
    const std::vector<Segment> p = segments(original);
    auto bytes = [&](const Segment& s) {
        return std::vector<unsigned char>(original.begin() + static_cast<std::ptrdiff_t>(s.start),
                                          original.begin() + static_cast<std::ptrdiff_t>(s.end));
    };
    auto join = [](std::initializer_list<std::vector<unsigned char>> parts) {
        std::vector<unsigned char> out;
        for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
        return out;
    };
    const std::vector<unsigned char> comment = {0xFF, 0xA8, 0x00, 0x07, 'h', 'e', 'l', 'l', 'o'};
    // Both tables in one segment, table 1 defined first with other counts.
    std::vector<unsigned char> merged = bytes(p[5]);
    const std::vector<unsigned char> second = bytes(p[7]);
    // Skips the second segment's marker and length, as one header now covers both tables.
    merged.insert(merged.end(), second.begin() + 4, second.end());
    // The length field does not count the two marker bytes.
    const uint16_t mergedLength = static_cast<uint16_t>(merged.size() - 2);
    merged[2] = static_cast<unsigned char>(mergedLength >> 8);
    merged[3] = static_cast<unsigned char>(mergedLength & 0xFF);
    // Table 1 as a single code of two bits, replaced by the real one later.
    std::vector<unsigned char> decoy = {0xFF, 0xA6, 0x00, 0x14, 0x01, 0x00, 0x01};
    // A table is an id, 16 counts by code length and the values. Two counts stand above and 14
    // zeros complete them, so the length is 2 + 1 + 16 + 1 = 20, or 0x14.
    decoy.resize(decoy.size() + 14, 0);
    decoy.push_back(0x05);
    // The first variant puts both Huffman tables before the frame header, the second does so with
    // the decoy and the merged segment, and the third keeps the order but scatters comments, even
    // between blocks.
    const std::vector<unsigned char> variants[] = {
        join({bytes(p[0]), bytes(p[1]), bytes(p[2]), bytes(p[3]), bytes(p[5]), bytes(p[7]), bytes(p[4]), bytes(p[6]),
              bytes(p[8]), bytes(p[9]), bytes(p[10])}),
        join({bytes(p[0]), bytes(p[1]), bytes(p[2]), bytes(p[3]), decoy, merged, bytes(p[4]), bytes(p[6]), bytes(p[8]),
              bytes(p[9]), bytes(p[10])}),
        join({bytes(p[0]), bytes(p[1]), bytes(p[2]), bytes(p[3]), bytes(p[4]), bytes(p[5]), comment, bytes(p[6]),
              bytes(p[7]), comment, bytes(p[8]), comment, bytes(p[9]), comment, bytes(p[10])}),
    };
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(decoded(variants[i]).pixels, pixels);
    }
}

TEST(WsqCodec, DamagedStreamsAreRefusedWithAReason) {
    const std::vector<unsigned char> wsq = encoded(ridgeImage(256, 256, 2), 0.75);
    GreyImage image;
    std::string error;
    for (std::size_t size = 0; size < wsq.size(); ++size) {
        const std::vector<unsigned char> cut(wsq.begin(), wsq.begin() + static_cast<std::ptrdiff_t>(size));
        ASSERT_FALSE(decodeWsq(cut, image, error)) << "cut at " << size;
        ASSERT_FALSE(error.empty());
    }
    std::mt19937 random(5);
    for (int flip = 0; flip < 300; ++flip) {
        std::vector<unsigned char> damaged = wsq;
        damaged[random() % damaged.size()] ^= static_cast<unsigned char>(1u << (random() % 8));
        if (decodeWsq(damaged, image, error)) {
            EXPECT_EQ(image.pixels.size(), 256u * 256u);
        }
    }
    struct Case {
        const char* name;
        std::size_t at;
        std::vector<unsigned char> bytes;
        const char* reason;
    };
    const std::vector<Segment> p = segments(wsq);
    const Case cases[] = {
        {"not SOI", 0, {0xFF, 0xD8}, "start-of-image"},
        {"table id 9 in a block", p[6].start + 4, {9}, "Huffman table 9"},
        {"DHT id 8", p[5].start + 4, {8}, "not 0 to 7"},
        {"zero width", p[4].start + 8, {0, 0}, "no image size"},
        {"huge frame", p[4].start + 6, {0xFF, 0xFF, 0xFF, 0xFF}, "too large"},
        {"even filter", p[2].start + 4, {8}, "odd lengths"},
        {"restart interval", p[1].start, {0xFF, 0xA7}, "restart"},
    };
    // A second quantization table between the blocks would make the blocks
    // already read count for other subbands.
    std::vector<unsigned char> late = wsq;
    late.insert(late.begin() + static_cast<std::ptrdiff_t>(p[7].start),
                wsq.begin() + static_cast<std::ptrdiff_t>(p[3].start),
                wsq.begin() + static_cast<std::ptrdiff_t>(p[3].end));
    EXPECT_FALSE(decodeWsq(late, image, error));
    EXPECT_NE(error.find("quantization table follows"), std::string::npos) << error;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> damaged = wsq;
        std::copy(c.bytes.begin(), c.bytes.end(), damaged.begin() + static_cast<std::ptrdiff_t>(c.at));
        EXPECT_FALSE(decodeWsq(damaged, image, error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

}  // namespace

namespace {

std::vector<unsigned char> joined(const std::vector<unsigned char>& stream, const std::vector<Segment>& parts,
                                  std::initializer_list<std::size_t> order) {
    std::vector<unsigned char> out;
    for (std::size_t i : order)
        out.insert(out.end(), stream.begin() + static_cast<std::ptrdiff_t>(parts[i].start),
                   stream.begin() + static_cast<std::ptrdiff_t>(parts[i].end));
    return out;
}

void setFrameSize(std::vector<unsigned char>& wsq, std::size_t frameStart, uint16_t width, uint16_t height) {
    wsq[frameStart + 6] = static_cast<unsigned char>(height >> 8);
    wsq[frameStart + 7] = static_cast<unsigned char>(height & 0xFF);
    wsq[frameStart + 8] = static_cast<unsigned char>(width >> 8);
    wsq[frameStart + 9] = static_cast<unsigned char>(width & 0xFF);
}

// The stream with its NIST comment replaced by `text`.
std::vector<unsigned char> withComment(const std::vector<unsigned char>& wsq, const std::string& text) {
    const Segment comment = segments(wsq)[1];
    std::vector<unsigned char> out(wsq.begin(), wsq.begin() + static_cast<std::ptrdiff_t>(comment.start));
    const std::size_t length = text.size() + 2;
    out.insert(out.end(),
               {0xFF, 0xA8, static_cast<unsigned char>(length >> 8), static_cast<unsigned char>(length & 0xFF)});
    out.insert(out.end(), text.begin(), text.end());
    out.insert(out.end(), wsq.begin() + static_cast<std::ptrdiff_t>(comment.end), wsq.end());
    return out;
}

std::string refusal(const std::vector<unsigned char>& wsq) {
    GreyImage image;
    std::string error;
    EXPECT_FALSE(decodeWsq(wsq, image, error)) << image.width << " x " << image.height;
    return error;
}

}  // namespace

// Only the total was counted once: blocks in another order decoded to an
// image with nearly every pixel wrong.
TEST(WsqCodec, EachBlockMustHoldExactlyTheCoefficientsOfItsOwnSubbands) {
    const std::vector<unsigned char> wsq = encoded(ridgeImage(256, 256, 2), 0.75);
    const std::vector<Segment> p = segments(wsq);
    ASSERT_EQ(p.size(), 11u);
    const std::string swapped = refusal(joined(wsq, p, {0, 1, 2, 3, 4, 5, 6, 7, 9, 8, 10}));
    EXPECT_NE(swapped.find("block 2 (subbands 19 to 51)"), std::string::npos) << swapped;
    EXPECT_NE(swapped.find("at byte " + std::to_string(p[8].start)), std::string::npos) << swapped;
    const std::string fourth = refusal(joined(wsq, p, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 10}));
    EXPECT_NE(fourth.find("fourth block"), std::string::npos) << fourth;
    const std::string missing = refusal(joined(wsq, p, {0, 1, 2, 3, 4, 5, 6, 7, 8, 10}));
    EXPECT_NE(missing.find("ends before block 3 (subbands 52 to 59)"), std::string::npos) << missing;
}

TEST(WsqCodec, FrameSizeAndDepthMustAgreeWithTheNistComment) {
    const std::vector<unsigned char> wsq = encoded(ridgeImage(256, 300, 2), 0.75);
    const std::size_t frame = segments(wsq)[4].start;
    struct Case {
        const char* name;
        std::string comment;
        const char* reason;
    };
    const Case cases[] = {
        {"width", "NIST_COM 4\nPIX_WIDTH 300\nPIX_HEIGHT 300\nPIX_DEPTH 8",
         "frame header gives 256 x 300 pixels, its NIST comment 300 x 300"},
        {"height", "NIST_COM 3\nPIX_HEIGHT 256\nPIX_DEPTH 8",
         "frame header gives 256 x 300 pixels, its NIST comment 256 x 256"},
        {"depth", "NIST_COM 4\nPIX_WIDTH 256\nPIX_HEIGHT 300\nPIX_DEPTH 16", "pixel depth of 16 bits"},
        {"unreadable", "NIST_COM 2\nPIX_WIDTH 2x6", "PIX_WIDTH '2x6'"},
        {"twice", "NIST_COM 3\nPIX_DEPTH\t 40\nPIX_DEPTH 8", "gives PIX_DEPTH twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<unsigned char> damaged = withComment(wsq, c.comment);
        const std::string error = refusal(damaged);
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        WsqFrame header;
        std::string frameError;
        EXPECT_FALSE(readWsqFrame(damaged, header, frameError));
    }
    EXPECT_EQ(decoded(withComment(wsq, "NIST_COM 3\nPIX_WIDTH 256\nPIX_HEIGHT 300")).pixels, decoded(wsq).pixels);
    // A frame header damaged to another size is caught by the comment.
    std::vector<unsigned char> damaged = wsq;
    setFrameSize(damaged, frame, 256, 299);
    EXPECT_NE(refusal(damaged).find("256 x 299 pixels, its NIST comment 256 x 300"), std::string::npos);
}

// 655 bytes with nothing coded decoded at 8192 x 8192: the frame header
// alone gave the size, and nothing in the data could contradict it.
TEST(WsqCodec, AStreamWithNothingCodedNeedsTheNistCommentToConfirmItsSize) {
    const std::vector<unsigned char> flat = encoded(flatImage(300, 260, 90));
    std::vector<unsigned char> bare = flat;
    const Segment comment = segments(bare)[1];
    bare.erase(bare.begin() + static_cast<std::ptrdiff_t>(comment.start),
               bare.begin() + static_cast<std::ptrdiff_t>(comment.end));
    setFrameSize(bare, segments(bare)[3].start, 8192, 8192);
    const std::string error = refusal(bare);
    EXPECT_NE(error.find("nothing in it is coded"), std::string::npos) << error;
    EXPECT_NE(error.find("8192 x 8192"), std::string::npos) << error;

    std::vector<unsigned char> lying = flat;
    setFrameSize(lying, segments(lying)[4].start, 8192, 8192);
    EXPECT_NE(refusal(lying).find("its NIST comment 300 x 260"), std::string::npos);

    const std::vector<unsigned char> said = withComment(flat, "NIST_COM 3\nPIX_WIDTH 300\nPIX_HEIGHT 260");
    EXPECT_EQ(decoded(said).pixels, flatImage(300, 260, 90).pixels);
}
