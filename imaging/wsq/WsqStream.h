// The segments of a WSQ stream as values: what each marker's fields hold,
// read with every length checked and written back byte for byte. The codec
// gives them meaning; tools that rewrite a stream's tables or comments use
// them as they are.
#ifndef IMAGING_WSQSTREAM_H
#define IMAGING_WSQSTREAM_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/wsq/WsqHuffman.h"
#include "imaging/wsq/WsqQuantizer.h"

namespace wsq {

enum Marker : uint16_t {
    kStartOfImage = 0xFFA0,
    kEndOfImage = 0xFFA1,
    kStartOfFrame = 0xFFA2,
    kStartOfBlock = 0xFFA3,
    kTransformTable = 0xFFA4,
    kQuantizationTable = 0xFFA5,
    kHuffmanTables = 0xFFA6,
    kRestartInterval = 0xFFA7,
    kComment = 0xFFA8,
};

const int kTableSlots = 8;
// Longer filters than any writer uses; the bound keeps a table's size sane.
const int kLongestFilter = 31;

struct FrameHeader {
    uint8_t black = 0;
    uint8_t white = 255;
    uint16_t height = 0;
    uint16_t width = 0;
    ScaledInteger shift;  // 16-bit mantissa
    ScaledInteger scale;  // 16-bit mantissa
    uint8_t encoder = 2;
    uint16_t software = 0;
};

struct FilterCoefficient {
    bool negative = false;
    ScaledInteger magnitude;  // 32-bit mantissa
};

// Each filter by its centre tap and one side, as the table carries it.
struct TransformTable {
    uint8_t lowpassTaps = 0;
    uint8_t highpassTaps = 0;
    std::vector<FilterCoefficient> lowpassHalf;
    std::vector<FilterCoefficient> highpassHalf;
};

struct QuantizationTable {
    ScaledInteger binCentre;
    std::array<ScaledInteger, kSubbands> width{};
    std::array<ScaledInteger, kSubbands> zeroWidth{};
};

struct DefinedTable {
    uint8_t id = 0;
    HuffmanTable table;
};

// One marker and the fields that belong to it; only those of `marker` mean
// anything.
struct Segment {
    uint16_t marker = 0;
    FrameHeader frame;                  // start of frame
    TransformTable transform;           // transform table
    QuantizationTable quantization;     // quantization table
    std::vector<DefinedTable> huffman;  // Huffman tables, in the order defined
    std::string comment;                // comment text, as it stands
    uint8_t blockTable = 0;             // start of block: the table it uses
    std::vector<unsigned char> data;    // start of block: the coded bytes, stuffed, up to the next marker
};

// Reads the segment at `at` (the start-of-image marker at 0, another marker
// anywhere else) and moves `at` past it and, for a block, past its data.
// False with a reason when a length, count or field cannot be right.
bool readSegment(const std::vector<unsigned char>& stream, std::size_t& at, Segment& segment, std::string& error);

// Every segment from the start of the image to its end.
bool readSegments(const std::vector<unsigned char>& stream, std::vector<Segment>& segments, std::string& error);

void writeSegment(const Segment& segment, std::vector<unsigned char>& out);

}  // namespace wsq

#endif
