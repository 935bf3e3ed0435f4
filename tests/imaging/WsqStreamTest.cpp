// WSQ segments as values: what the encoder writes reads back field by field
// and serializes to the same bytes, coded block data included.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "TestImages.h"
#include "imaging/wsq/WsqCodec.h"
#include "imaging/wsq/WsqStream.h"

namespace {

std::vector<unsigned char> encodedAt(const GreyImage& image, double rate) {
    std::vector<unsigned char> wsq;
    std::string error;
    WsqOptions options;
    options.bitsPerPixel = rate;
    // An ASSERT cannot be used in a function that returns a value, so after a failure the test
    // goes on with whatever bytes were produced.
    EXPECT_TRUE(encodeWsq(image, wsq, error, options)) << error;
    return wsq;
}

// The block's indices coded again with its own table.
std::vector<unsigned char> recoded(const wsq::Segment& block, const wsq::HuffmanTable& table) {
    std::vector<int32_t> indices;
    std::string error;
    // SIZE_MAX lifts the limit on the number of indices, because this helper is not told how many
    // the block holds.
    EXPECT_TRUE(wsq::decodeBlock(block.data.data(), block.data.size(), table, SIZE_MAX, indices, error)) << error;
    std::vector<wsq::Symbol> symbols;
    wsq::appendSymbols(indices.data(), indices.size(), symbols);
    std::vector<unsigned char> bytes;
    // The given table is used again instead of one built from fresh counts, as other codes would
    // give other bytes for the same indices.
    wsq::encodeBlock(symbols, table, bytes);
    return bytes;
}

TEST(WsqStream, EncodedStreamsReadIntoTheirFieldsAndWriteBackToTheSameBytes) {
    struct Case {
        std::string name;
        GreyImage image;
        double rate;
    };
    const Case cases[] = {
        {"demo print", demoPrints().front().image, 0.75},
        {"ridges 301x511 at 2.25", ridgeImage(301, 511, 4), 2.25},
        {"flat, empty tables and blocks", flatImage(300, 260, 128), 0.75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The variable may share its name with the namespace: a name in front of :: is looked up
        // only among namespaces and types, so wsq::Segment below still resolves.
        const std::vector<unsigned char> wsq = encodedAt(c.image, c.rate);
        std::vector<wsq::Segment> segments;
        std::string error;
        ASSERT_TRUE(wsq::readSegments(wsq, segments, error)) << error;
        // Stops the test on a mismatch, since the checks below index segments by fixed position.
        ASSERT_EQ(segments.size(), 11u);

        std::vector<unsigned char> rewritten;
        // Each segment is appended in the order read, so the comparison covers the order of
        // segments as well as their contents.
        for (const wsq::Segment& s : segments) wsq::writeSegment(s, rewritten);
        EXPECT_EQ(rewritten, wsq);

        // Fields where the format puts them, so that the equality above is
        // not a reader and a writer agreeing on the wrong layout.
        const wsq::FrameHeader& frame = segments[4].frame;
        EXPECT_EQ(frame.width, c.image.width);
        EXPECT_EQ(frame.height, c.image.height);
        EXPECT_EQ(frame.white, 255);
        EXPECT_EQ(frame.encoder, 2);
        EXPECT_EQ(segments[2].transform.lowpassTaps, 9);
        EXPECT_EQ(segments[2].transform.highpassTaps, 7);
        // A symmetric filter of 9 taps needs only its centre and one side stored, which makes 5
        // coefficients.
        EXPECT_EQ(segments[2].transform.lowpassHalf.size(), 5u);
        EXPECT_TRUE(segments[2].transform.highpassHalf[1].negative);
        EXPECT_EQ(segments[3].quantization.binCentre.exponent, 2);
        // The exponent counts decimal places, so 44 with exponent 2 is 0.44.
        EXPECT_EQ(segments[3].quantization.binCentre.mantissa, 44u);
        // rfind from position 0 can match only at the start, so this tests a prefix and leaves the
        // rest of the comment free.
        EXPECT_EQ(segments[1].comment.rfind("NIST_COM 9\nPIX_WIDTH " + std::to_string(c.image.width) + "\n", 0), 0u);

        std::array<wsq::HuffmanTable, wsq::kTableSlots> tables;
        std::vector<int> blockTables;
        for (const wsq::Segment& s : segments) {
            // Tables are taken up before the marker check, which skips all segments but blocks.
            // Going in stream order, each block is recoded with the latest definition in its slot.
            for (const wsq::DefinedTable& d : s.huffman) tables[d.id] = d.table;
            if (s.marker != wsq::kStartOfBlock) continue;
            blockTables.push_back(s.blockTable);
            EXPECT_EQ(recoded(s, tables[s.blockTable]), s.data) << "block " << blockTables.size();
        }
        // The first block uses table 0, and the second and third share table 1.
        EXPECT_EQ(blockTables, std::vector<int>({0, 1, 1}));
    }
}

}  // namespace
