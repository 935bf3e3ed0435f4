#include "imaging/wsq/WsqStream.h"

#include <cstdio>

#include "imaging/Failure.h"

using imaging::fail;

namespace wsq {
namespace {

const std::size_t kFrameLength = 17;
const std::size_t kQuantizationLength = 389;
const std::size_t kBlockLength = 3;
const std::size_t kCoefficientSize = 6;

std::string markerName(uint16_t m) {
    char text[16];
    std::snprintf(text, sizeof text, "marker %04X", m);
    return text;
}

// Reads inside one segment whose length was checked against the stream.
class FieldReader {
public:
    FieldReader(const std::vector<unsigned char>& bytes, std::size_t at) : bytes_(bytes), at_(at) {}
    std::size_t at() const { return at_; }
    unsigned u8() { return bytes_[at_++]; }
    unsigned u16() {
        const unsigned high = u8();
        return (high << 8) | u8();
    }
    uint32_t u32() {
        const uint32_t high = u16();
        return (high << 16) | u16();
    }
    ScaledInteger scaled16() {
        ScaledInteger s;
        s.exponent = static_cast<uint8_t>(u8());
        s.mantissa = u16();
        return s;
    }
    ScaledInteger scaled32() {
        ScaledInteger s;
        s.exponent = static_cast<uint8_t>(u8());
        s.mantissa = u32();
        return s;
    }

private:
    const std::vector<unsigned char>& bytes_;
    std::size_t at_;
};

class FieldWriter {
public:
    explicit FieldWriter(std::vector<unsigned char>& out) : out_(out) {}
    void u8(unsigned value) { out_.push_back(static_cast<unsigned char>(value & 0xFF)); }
    void u16(unsigned value) {
        u8(value >> 8);
        u8(value);
    }
    void u32(uint32_t value) {
        u16(value >> 16);
        u16(value & 0xFFFF);
    }
    void scaled16(const ScaledInteger& s) {
        u8(s.exponent);
        u16(s.mantissa);
    }
    void scaled32(const ScaledInteger& s) {
        u8(s.exponent);
        u32(s.mantissa);
    }
    void bytes(const unsigned char* data, std::size_t size) { out_.insert(out_.end(), data, data + size); }

private:
    std::vector<unsigned char>& out_;
};

bool readFrame(FieldReader& r, std::size_t length, FrameHeader& f, std::string& error) {
    if (length != kFrameLength) return fail("its frame header has length " + std::to_string(length), error);
    f.black = static_cast<uint8_t>(r.u8());
    f.white = static_cast<uint8_t>(r.u8());
    f.height = static_cast<uint16_t>(r.u16());
    f.width = static_cast<uint16_t>(r.u16());
    f.shift = r.scaled16();
    f.scale = r.scaled16();
    f.encoder = static_cast<uint8_t>(r.u8());
    f.software = static_cast<uint16_t>(r.u16());
    return true;
}

bool readFilterHalf(FieldReader& r, std::size_t taps, std::vector<FilterCoefficient>& half, std::string& error) {
    half.assign((taps + 1) / 2, FilterCoefficient());
    for (FilterCoefficient& c : half) {
        const unsigned sign = r.u8();
        if (sign > 1) return fail("a filter coefficient has sign byte " + std::to_string(sign), error);
        c.negative = sign == 1;
        c.magnitude = r.scaled32();
    }
    return true;
}

bool readTransformTable(FieldReader& r, std::size_t length, TransformTable& t, std::string& error) {
    if (length < 4) return fail("its transform table is too short", error);
    t.lowpassTaps = static_cast<uint8_t>(r.u8());
    t.highpassTaps = static_cast<uint8_t>(r.u8());
    const std::size_t l0 = t.lowpassTaps, l1 = t.highpassTaps;
    if (l0 % 2 == 0 || l1 % 2 == 0 || l0 > kLongestFilter || l1 > kLongestFilter)
        return fail("its transform table gives filters of " + std::to_string(l0) + " and " + std::to_string(l1) +
                        " taps; odd lengths up to 31 are supported",
                    error);
    if (length != 4 + kCoefficientSize * ((l0 + 1) / 2 + (l1 + 1) / 2))
        return fail("its transform table's length does not match its filters", error);
    return readFilterHalf(r, l0, t.lowpassHalf, error) && readFilterHalf(r, l1, t.highpassHalf, error);
}

bool readQuantizationTable(FieldReader& r, std::size_t length, QuantizationTable& q, std::string& error) {
    if (length != kQuantizationLength)
        return fail("its quantization table has length " + std::to_string(length), error);
    q.binCentre = r.scaled16();
    for (int k = 0; k < kSubbands; ++k) {
        q.width[k] = r.scaled16();
        q.zeroWidth[k] = r.scaled16();
        if (q.width[k].mantissa == 0 && q.zeroWidth[k].mantissa != 0)
            return fail("subband " + std::to_string(k) + " has a zero bin but no bin width", error);
    }
    return true;
}

bool readHuffmanTables(const std::vector<unsigned char>& bytes, FieldReader& r, std::size_t end,
                       std::vector<DefinedTable>& tables, std::string& error) {
    tables.clear();
    while (r.at() < end) {
        if (end - r.at() < 17) return fail("a Huffman table is cut short", error);
        DefinedTable d;
        d.id = static_cast<uint8_t>(r.u8());
        if (d.id >= kTableSlots) return fail("Huffman table id " + std::to_string(d.id) + " is not 0 to 7", error);
        std::size_t count = 0;
        for (uint8_t& c : d.table.codesOfLength) {
            c = static_cast<uint8_t>(r.u8());
            count += c;
        }
        if (count > end - r.at())
            return fail("Huffman table " + std::to_string(d.id) + " runs past its segment", error);
        const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(r.at());
        d.table.values.assign(first, first + static_cast<std::ptrdiff_t>(count));
        for (std::size_t i = 0; i < count; ++i) r.u8();
        const std::string problem = tableProblem(d.table);
        if (!problem.empty()) return fail("Huffman table " + std::to_string(d.id) + " is unusable: " + problem, error);
        tables.push_back(d);
    }
    return true;
}

// A block's coded bytes run up to the next marker: 0xFF followed by
// anything but the stuffed 0x00.
bool readBlock(const std::vector<unsigned char>& bytes, FieldReader& r, std::size_t length, Segment& s,
               std::size_t& dataEnd, std::string& error) {
    if (length != kBlockLength) return fail("a block header has length " + std::to_string(length), error);
    s.blockTable = static_cast<uint8_t>(r.u8());
    std::size_t end = r.at();
    while (end + 1 < bytes.size() && !(bytes[end] == 0xFF && bytes[end + 1] != 0x00)) ++end;
    if (end + 1 >= bytes.size()) return fail("it ends inside the data of a block", error);
    s.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(r.at()),
                  bytes.begin() + static_cast<std::ptrdiff_t>(end));
    dataEnd = end;
    return true;
}

bool readFields(const std::vector<unsigned char>& bytes, std::size_t start, std::size_t& next, Segment& s,
                std::string& error) {
    if (start + 2 > bytes.size()) return fail("it ends inside the length of " + markerName(s.marker), error);
    const std::size_t length = static_cast<std::size_t>(bytes[start] << 8 | bytes[start + 1]);
    if (length < 2 || start + length > bytes.size())
        return fail("the length of " + markerName(s.marker) + " runs past the end of the stream", error);
    const std::size_t end = start + length;
    next = end;
    FieldReader r(bytes, start + 2);
    switch (s.marker) {
        case kStartOfFrame: return readFrame(r, length, s.frame, error);
        case kTransformTable: return readTransformTable(r, length, s.transform, error);
        case kQuantizationTable: return readQuantizationTable(r, length, s.quantization, error);
        case kHuffmanTables: return readHuffmanTables(bytes, r, end, s.huffman, error);
        case kComment:
            s.comment.assign(bytes.begin() + static_cast<std::ptrdiff_t>(r.at()),
                             bytes.begin() + static_cast<std::ptrdiff_t>(end));
            return true;
        case kStartOfBlock: return readBlock(bytes, r, length, s, next, error);
        default: return fail("restart intervals are not supported", error);
    }
}

std::size_t bodySize(const Segment& s) {
    switch (s.marker) {
        case kStartOfFrame: return kFrameLength - 2;
        case kTransformTable:
            return 2 + kCoefficientSize * (s.transform.lowpassHalf.size() + s.transform.highpassHalf.size());
        case kQuantizationTable: return kQuantizationLength - 2;
        case kHuffmanTables: {
            std::size_t size = 0;
            for (const DefinedTable& d : s.huffman) size += 17 + d.table.values.size();
            return size;
        }
        case kComment: return s.comment.size();
        case kStartOfBlock: return kBlockLength - 2;
        default: return 0;
    }
}

void writeFilterHalf(FieldWriter& w, const std::vector<FilterCoefficient>& half) {
    for (const FilterCoefficient& c : half) {
        w.u8(c.negative ? 1 : 0);
        w.scaled32(c.magnitude);
    }
}

void writeFields(FieldWriter& w, const Segment& s) {
    switch (s.marker) {
        case kStartOfFrame:
            w.u8(s.frame.black);
            w.u8(s.frame.white);
            w.u16(s.frame.height);
            w.u16(s.frame.width);
            w.scaled16(s.frame.shift);
            w.scaled16(s.frame.scale);
            w.u8(s.frame.encoder);
            w.u16(s.frame.software);
            break;
        case kTransformTable:
            w.u8(s.transform.lowpassTaps);
            w.u8(s.transform.highpassTaps);
            writeFilterHalf(w, s.transform.lowpassHalf);
            writeFilterHalf(w, s.transform.highpassHalf);
            break;
        case kQuantizationTable:
            w.scaled16(s.quantization.binCentre);
            for (int k = 0; k < kSubbands; ++k) {
                w.scaled16(s.quantization.width[k]);
                w.scaled16(s.quantization.zeroWidth[k]);
            }
            break;
        case kHuffmanTables:
            for (const DefinedTable& d : s.huffman) {
                w.u8(d.id);
                w.bytes(d.table.codesOfLength.data(), d.table.codesOfLength.size());
                w.bytes(d.table.values.data(), d.table.values.size());
            }
            break;
        case kComment: w.bytes(reinterpret_cast<const unsigned char*>(s.comment.data()), s.comment.size()); break;
        case kStartOfBlock:
            w.u8(s.blockTable);
            w.bytes(s.data.data(), s.data.size());
            break;
        default: break;
    }
}

}  // namespace

bool readSegment(const std::vector<unsigned char>& stream, std::size_t& at, Segment& segment, std::string& error) {
    segment = Segment();
    if (at == 0 && (stream.size() < 2 || stream[0] != 0xFF || stream[1] != 0xA0))
        return fail("it does not start with the WSQ start-of-image marker", error);
    if (at + 2 > stream.size()) return fail("it ends before the end-of-image marker", error);
    segment.marker = static_cast<uint16_t>(stream[at] << 8 | stream[at + 1]);
    const std::size_t start = at + 2;
    if (at == 0 || segment.marker == kEndOfImage) {
        at = start;
        return true;
    }
    if (segment.marker < kStartOfFrame || segment.marker > kComment)
        return fail(markerName(segment.marker) + " is not a WSQ marker here", error);
    return readFields(stream, start, at, segment, error);
}

bool readSegments(const std::vector<unsigned char>& stream, std::vector<Segment>& segments, std::string& error) {
    segments.clear();
    std::size_t at = 0;
    do {
        segments.emplace_back();
        if (!readSegment(stream, at, segments.back(), error)) return false;
    } while (segments.back().marker != kEndOfImage);
    return true;
}

void writeSegment(const Segment& segment, std::vector<unsigned char>& out) {
    FieldWriter w(out);
    w.u16(segment.marker);
    if (segment.marker == kStartOfImage || segment.marker == kEndOfImage) return;
    w.u16(static_cast<unsigned>(bodySize(segment) + 2));
    writeFields(w, segment);
}

}  // namespace wsq
