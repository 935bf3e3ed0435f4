#include "WsqCodec.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "WsqHuffman.h"
#include "WsqQuantizer.h"
#include "WsqTransform.h"

namespace {

using wsq::Bins;
using wsq::FilterPair;
using wsq::HuffmanTable;
using wsq::ScaledInteger;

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

const uint32_t kLargest16 = 65535;
const uint32_t kLargest32 = 4294967295u;
const int kFrameLength = 17;
const int kQuantizationLength = 389;
const int kTableSlots = 8;
const int kLongestFilter = 31;
const uint8_t kInteroperableEncoder = 2;
const char kNistCommentTag[] = "NIST_COM";
// Interoperable files carry the bin centre 0.44 as 44 / 10^2, not with the
// largest exponent that other values get.
const ScaledInteger kBinCentreAsStored{2, 44};

// Subbands each of the three blocks codes, and the table it uses.
struct BlockPlan {
    // endSubband is exclusive: {0, 19, 0} covers subbands 0 through 18 with table 0.
    int firstSubband, endSubband, table;
};
// The ranges must stay ascending and without gaps, because writeBlocks cuts the index list by a
// running offset and quantize emits it in subband order. The last two blocks share table 1, so one
// set of counts serves both.
const BlockPlan kBlocks[3] = {{0, 19, 0}, {19, 52, 1}, {52, 60, 1}};

class SegmentWriter {
public:
    explicit SegmentWriter(std::vector<unsigned char>& out) : out_(out) {}
    void u8(unsigned value) { out_.push_back(static_cast<unsigned char>(value)); }
    void u16(unsigned value) {
        u8(value >> 8);
        u8(value & 0xFF);
    }
    void u32(uint32_t value) {
        u16(value >> 16);
        u16(value & 0xFFFF);
    }
    void scaled16(const ScaledInteger& s) {
        u8(s.exponent);
        u16(s.mantissa);
    }
    void marker(Marker m) { u16(m); }
    // The marker and a length covering the length field and `body` bytes.
    void segment(Marker m, std::size_t body) {
        marker(m);
        u16(static_cast<unsigned>(body + 2));
    }

private:
    std::vector<unsigned char>& out_;
};

// The caller must have checked the bit rate first: with at most 8 bits per pixel, "%f" gives short
// text such as 0.750000, which fits the buffer.
std::string nistComment(const GreyImage& image, double bitsPerPixel) {
    char rate[32];
    std::snprintf(rate, sizeof rate, "%f", bitsPerPixel);
    // An unknown resolution is written as -1. On reading, positiveNumber rejects the minus sign
    // and so turns it back into 0.
    const int ppi = image.xResolution > 0 ? image.xResolution : -1;
    return std::string(kNistCommentTag) + " 9\nPIX_WIDTH " + std::to_string(image.width) + "\nPIX_HEIGHT " +
           std::to_string(image.height) + "\nPIX_DEPTH 8\nPPI " + std::to_string(ppi) +
           "\nLOSSY 1\nCOLORSPACE GRAY\nCOMPRESSION WSQ\nWSQ_BITRATE " + rate;
}

void writeComment(SegmentWriter& w, const std::string& text) {
    w.segment(kComment, text.size());
    for (char c : text) w.u8(static_cast<unsigned char>(c));
}

void writeCoefficients(SegmentWriter& w, const std::vector<double>& half) {
    for (double c : half) {
        w.u8(c < 0 ? 1 : 0);
        const ScaledInteger s = wsq::scaled(std::fabs(c), kLargest32);
        w.u8(s.exponent);
        w.u32(s.mantissa);
    }
}

void writeTransformTable(SegmentWriter& w, const FilterPair& filters) {
    const std::size_t l0 = 2 * filters.lowpassHalf.size() - 1, l1 = 2 * filters.highpassHalf.size() - 1;
    w.segment(kTransformTable, 2 + 6 * (filters.lowpassHalf.size() + filters.highpassHalf.size()));
    w.u8(static_cast<unsigned>(l0));
    w.u8(static_cast<unsigned>(l1));
    writeCoefficients(w, filters.lowpassHalf);
    writeCoefficients(w, filters.highpassHalf);
}

void writeQuantizationTable(SegmentWriter& w, const Bins& bins) {
    w.segment(kQuantizationTable, kQuantizationLength - 2);
    w.scaled16(kBinCentreAsStored);
    for (int k = 0; k < wsq::kSubbands; ++k) {
        w.scaled16(wsq::scaled(bins.width[k], kLargest16));
        w.scaled16(wsq::scaled(bins.zeroWidth[k], kLargest16));
    }
}

void writeFrame(SegmentWriter& w, const GreyImage& image, const ScaledInteger& shift, const ScaledInteger& scale) {
    w.segment(kStartOfFrame, kFrameLength - 2);
    w.u8(0);    // black
    w.u8(255);  // white
    w.u16(static_cast<unsigned>(image.height));
    w.u16(static_cast<unsigned>(image.width));
    w.scaled16(shift);
    w.scaled16(scale);
    w.u8(kInteroperableEncoder);
    w.u16(0);  // software implementation number: not certified
}

void writeHuffmanTable(SegmentWriter& w, int id, const HuffmanTable& table) {
    w.segment(kHuffmanTables, 17 + table.values.size());
    w.u8(static_cast<unsigned>(id));
    for (uint8_t count : table.codesOfLength) w.u8(count);
    for (uint8_t value : table.values) w.u8(value);
}

struct Normalisation {
    ScaledInteger shift, scale;
};

Normalisation normalisation(const GreyImage& image) {
    double sum = 0.0;
    for (unsigned char p : image.pixels) sum += p;
    const double mean = sum / static_cast<double>(image.pixels.size());
    const auto range = std::minmax_element(image.pixels.begin(), image.pixels.end());
    const double spread = std::max(mean - *range.first, *range.second - mean) / 128.0;
    return {wsq::scaled(mean, kLargest16), wsq::scaled(spread, kLargest16)};
}

std::string encodingProblem(const GreyImage& image, const WsqOptions& options) {
    if (!hasPixels(image)) return "no pixels to compress";
    const int smallest = std::max(1, options.smallestSide);
    if (image.width < smallest || image.height < smallest)
        return "the image is " + std::to_string(image.width) + " x " + std::to_string(image.height) +
               " pixels; WSQ needs at least " + std::to_string(smallest) + " x " + std::to_string(smallest);
    if (image.width > 65535 || image.height > 65535 || image.pixels.size() > kLargestImagePixels)
        return "the image is too large for WSQ";
    if (!(options.bitsPerPixel > 0.0) || options.bitsPerPixel > kLargestWsqBitRate)
        return "the bit rate must be above 0 and at most 8 bits per pixel";
    return std::string();
}

void writeBlocks(SegmentWriter& w, std::vector<unsigned char>& out, const std::vector<int32_t>& indices,
                 const wsq::Tree& tree, const Bins& bins) {
    std::array<std::vector<wsq::Symbol>, 3> symbols;
    std::array<wsq::SymbolCounts, 2> counts{};
    std::size_t start = 0;
    for (int b = 0; b < 3; ++b) {
        Bins only;
        for (int k = kBlocks[b].firstSubband; k < kBlocks[b].endSubband; ++k) only.width[k] = bins.width[k];
        const std::size_t count = wsq::codedSampleCount(tree, only);
        wsq::appendSymbols(indices.data() + start, count, symbols[b]);
        wsq::countSymbols(symbols[b], counts[kBlocks[b].table]);
        start += count;
    }
    std::array<HuffmanTable, 2> tables = {wsq::buildTable(counts[0]), wsq::buildTable(counts[1])};
    int written = -1;
    for (int b = 0; b < 3; ++b) {
        const int table = kBlocks[b].table;
        if (table != written) writeHuffmanTable(w, table, tables[table]);
        written = table;
        w.segment(kStartOfBlock, 1);
        w.u8(static_cast<unsigned>(table));
        wsq::encodeBlock(symbols[b], tables[table], out);
    }
}

}  // namespace

bool encodeWsq(const GreyImage& image, std::vector<unsigned char>& out, std::string& error,
               const WsqOptions& options) {
    out.clear();
    error = encodingProblem(image, options);
    if (!error.empty()) return false;
    const Normalisation norm = normalisation(image);
    const double mean = norm.shift.value(), spread = norm.scale.value();
    std::vector<double> coefficients(image.pixels.size(), 0.0);
    if (spread > 0.0)
        for (std::size_t i = 0; i < coefficients.size(); ++i) coefficients[i] = (image.pixels[i] - mean) / spread;
    const wsq::Tree tree = wsq::decompositionTree(image.width, image.height);
    const FilterPair filters = wsq::standardFilters();
    wsq::forwardTransform(coefficients, image.width, tree, filters);
    const Bins bins = spread > 0.0 ? wsq::allocateBins(coefficients, image.width, tree, options.bitsPerPixel) : Bins();
    const std::vector<int32_t> indices = wsq::quantize(coefficients, image.width, tree, bins);

    out.reserve(1024 + indices.size() / 2);
    SegmentWriter w(out);
    w.marker(kStartOfImage);
    writeComment(w, nistComment(image, options.bitsPerPixel));
    writeTransformTable(w, filters);
    writeQuantizationTable(w, bins);
    writeFrame(w, image, norm.shift, norm.scale);
    writeBlocks(w, out, indices, tree, bins);
    w.marker(kEndOfImage);
    return true;
}

namespace {

class StreamReader {
public:
    explicit StreamReader(const std::vector<unsigned char>& bytes) : bytes_(bytes) {}

    // Reads segments up to the end of the image, or only up to the frame
    // header when `frameOnly`.
    bool read(bool frameOnly, std::string& error) {
        if (bytes_.size() < 2 || marker(0) != kStartOfImage) return fail("it does not start with the WSQ start-of-image marker", error);
        at_ = 2;
        for (;;) {
            if (at_ + 2 > bytes_.size()) return fail("it ends before the end-of-image marker", error);
            const uint16_t m = marker(at_);
            at_ += 2;
            if (m == kEndOfImage) return finish(error);
            if (m < kStartOfFrame || m > kComment) return fail(markerName(m) + " is not a WSQ marker here", error);
            if (!segment(m, error)) return false;
            if (frameOnly && frame_) return true;
        }
    }

    bool hasFrame() const { return frame_; }
    int width() const { return width_; }
    int height() const { return height_; }
    int pixelsPerInch() const { return pixelsPerInch_; }

    // Needs a successful read(false) first: finish has then made sure that dequantize finds one
    // index for each coded sample, and that the tree is planned.
    void reconstruct(GreyImage& image) const {
        const std::size_t pixels = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
        std::vector<double> coefficients(pixels, 0.0);
        wsq::dequantize(indices_, coefficients, width_, tree_, bins_, binCentre_);
        wsq::inverseTransform(coefficients, width_, tree_, filters_);
        image.width = width_;
        image.height = height_;
        image.xResolution = image.yResolution = pixelsPerInch_;
        image.pixels.resize(pixels);
        for (std::size_t i = 0; i < pixels; ++i) {
            // Undoes the normalisation and rounds to nearest: coefficient -128 with scale 1.25 and
            // shift 180 gives pixel 20. Quantization can push results outside 0 to 255, so they
            // are clamped before the cast, which would otherwise be undefined.
            const double p = std::floor(coefficients[i] * scale_ + shift_ + 0.5);
            image.pixels[i] = static_cast<unsigned char>(p >= 255.0 ? 255 : p > 0.0 ? p : 0);
        }
    }

private:
    uint16_t marker(std::size_t at) const { return static_cast<uint16_t>((bytes_[at] << 8) | bytes_[at + 1]); }
    unsigned u8() { return bytes_[at_++]; }
    unsigned u16() {
        const unsigned value = marker(at_);
        at_ += 2;
        return value;
    }
    uint32_t u32() {
        const uint32_t high = u16();
        return (high << 16) | u16();
    }
    double scaled16() {
        ScaledInteger s;
        s.exponent = static_cast<uint8_t>(u8());
        s.mantissa = u16();
        return s.value();
    }

    static std::string markerName(uint16_t m) {
        char text[16];
        std::snprintf(text, sizeof text, "marker %04X", m);
        return text;
    }
    static bool fail(const std::string& problem, std::string& error) {
        error = problem;
        return false;
    }

    bool segment(uint16_t m, std::string& error) {
        if (at_ + 2 > bytes_.size()) return fail("it ends inside the length of " + markerName(m), error);
        const std::size_t length = marker(at_);
        if (length < 2 || at_ + length > bytes_.size())
            return fail("the length of " + markerName(m) + " runs past the end of the stream", error);
        const std::size_t end = at_ + length;
        at_ += 2;
        bool ok = false;
        switch (m) {
        case kStartOfFrame: ok = readFrame(length, error); break;
        case kTransformTable: ok = readTransformTable(length, error); break;
        case kQuantizationTable: ok = readQuantizationTable(length, error); break;
        case kHuffmanTables: ok = readHuffmanTables(end, error); break;
        case kComment: ok = readComment(end); break;
        case kStartOfBlock: ok = readBlock(length, error); break;
        default: ok = fail("restart intervals are not supported", error); break;
        }
        if (ok && m != kStartOfBlock) at_ = end;
        return ok;
    }

    bool readFrame(std::size_t length, std::string& error) {
        if (length != kFrameLength) return fail("its frame header has length " + std::to_string(length), error);
        if (frame_) return fail("it has two frame headers", error);
        at_ += 2;  // black and white: decoders ignore them
        height_ = static_cast<int>(u16());
        width_ = static_cast<int>(u16());
        shift_ = scaled16();
        scale_ = scaled16();
        if (width_ == 0 || height_ == 0) return fail("its frame header gives no image size", error);
        if (static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) > kLargestImagePixels)
            return fail("its frame header gives " + std::to_string(width_) + " x " + std::to_string(height_) +
                            " pixels, too large",
                        error);
        frame_ = true;
        return true;
    }

    bool readFilterHalf(std::size_t taps, std::vector<double>& half, std::string& error) {
        half.assign((taps + 1) / 2, 0.0);
        for (double& c : half) {
            const unsigned sign = u8();
            if (sign > 1) return fail("a filter coefficient has sign byte " + std::to_string(sign), error);
            ScaledInteger s;
            s.exponent = static_cast<uint8_t>(u8());
            s.mantissa = u32();
            c = sign ? -s.value() : s.value();
        }
        return true;
    }

    bool readTransformTable(std::size_t length, std::string& error) {
        if (length < 4) return fail("its transform table is too short", error);
        const std::size_t l0 = u8(), l1 = u8();
        if (l0 % 2 == 0 || l1 % 2 == 0 || l0 > kLongestFilter || l1 > kLongestFilter)
            return fail("its transform table gives filters of " + std::to_string(l0) + " and " + std::to_string(l1) +
                            " taps; odd lengths up to 31 are supported",
                        error);
        if (length != 4 + 6 * ((l0 + 1) / 2 + (l1 + 1) / 2))
            return fail("its transform table's length does not match its filters", error);
        if (!readFilterHalf(l0, filters_.lowpassHalf, error) || !readFilterHalf(l1, filters_.highpassHalf, error))
            return false;
        filtersRead_ = true;
        return true;
    }

    bool readQuantizationTable(std::size_t length, std::string& error) {
        if (length != kQuantizationLength) return fail("its quantization table has length " + std::to_string(length), error);
        // The blocks already read were counted by the table in force.
        if (blocks_ > 0) return fail("a quantization table follows the first block", error);
        binCentre_ = scaled16();
        for (int k = 0; k < wsq::kSubbands; ++k) {
            bins_.width[k] = scaled16();
            bins_.zeroWidth[k] = scaled16();
            if (bins_.width[k] == 0.0 && bins_.zeroWidth[k] != 0.0)
                return fail("subband " + std::to_string(k) + " has a zero bin but no bin width", error);
        }
        quantizationRead_ = true;
        return true;
    }

    bool readHuffmanTables(std::size_t end, std::string& error) {
        while (at_ < end) {
            if (end - at_ < 17) return fail("a Huffman table is cut short", error);
            const unsigned id = u8();
            if (id >= kTableSlots) return fail("Huffman table id " + std::to_string(id) + " is not 0 to 7", error);
            HuffmanTable table;
            std::size_t count = 0;
            for (uint8_t& c : table.codesOfLength) {
                c = static_cast<uint8_t>(u8());
                count += c;
            }
            if (count > end - at_) return fail("Huffman table " + std::to_string(id) + " runs past its segment", error);
            table.values.assign(bytes_.begin() + static_cast<std::ptrdiff_t>(at_),
                                bytes_.begin() + static_cast<std::ptrdiff_t>(at_ + count));
            at_ += count;
            const std::string problem = wsq::tableProblem(table);
            if (!problem.empty()) return fail("Huffman table " + std::to_string(id) + " is unusable: " + problem, error);
            tables_[id] = table;
            defined_[id] = true;
        }
        return true;
    }

    bool readComment(std::size_t end) {
        const std::string text(bytes_.begin() + static_cast<std::ptrdiff_t>(at_),
                               bytes_.begin() + static_cast<std::ptrdiff_t>(end));
        if (commentRead_ || blocks_ > 0 || text.compare(0, sizeof kNistCommentTag - 1, kNistCommentTag) != 0) return true;
        commentRead_ = true;
        std::size_t start = 0;
        while (start <= text.size()) {
            std::size_t stop = text.find('\n', start);
            if (stop == std::string::npos) stop = text.size();
            const std::string line = text.substr(start, stop - start);
            const std::size_t gap = line.find_first_of(" \t");
            if (gap != std::string::npos && line.compare(0, gap, "PPI") == 0) pixelsPerInch_ = positiveNumber(line.substr(gap + 1));
            start = stop + 1;
        }
        return true;
    }

    // Returns 0, meaning unknown, for anything but one to six digits. The length limit keeps
    // std::stoi from overflowing and throwing.
    static int positiveNumber(const std::string& text) {
        if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos) return 0;
        return std::stoi(text);
    }

    bool readBlock(std::size_t length, std::string& error) {
        if (length != 3) return fail("a block header has length " + std::to_string(length), error);
        const unsigned id = u8();
        if (!frame_ || !filtersRead_ || !quantizationRead_)
            return fail("a block comes before the frame header, transform table or quantization table", error);
        if (id >= kTableSlots || !defined_[id]) return fail("a block uses Huffman table " + std::to_string(id) + ", which is not defined", error);
        if (blocks_++ == 0) {
            tree_ = wsq::decompositionTree(width_, height_);
            expected_ = wsq::codedSampleCount(tree_, bins_);
            indices_.reserve(expected_);
        }
        std::size_t end = at_;
        while (end + 1 < bytes_.size() && !(bytes_[end] == 0xFF && bytes_[end + 1] != 0x00)) ++end;
        if (end + 1 >= bytes_.size()) return fail("it ends inside the data of block " + std::to_string(blocks_), error);
        std::string problem;
        if (!wsq::decodeBlock(bytes_.data() + at_, end - at_, tables_[id], expected_, indices_, problem))
            return fail("block " + std::to_string(blocks_) + ": " + problem, error);
        at_ = end;
        return true;
    }

    bool finish(std::string& error) {
        if (!frame_) return fail("it has no frame header", error);
        if (blocks_ == 0) {
            tree_ = wsq::decompositionTree(width_, height_);
            expected_ = quantizationRead_ ? wsq::codedSampleCount(tree_, bins_) : 0;
            if (!quantizationRead_ || !filtersRead_) return fail("it has no transform or quantization table", error);
        }
        if (indices_.size() != expected_)
            return fail("its blocks hold " + std::to_string(indices_.size()) + " coefficients where the subbands need " +
                            std::to_string(expected_),
                        error);
        return true;
    }

    const std::vector<unsigned char>& bytes_;
    std::size_t at_ = 0;
    bool frame_ = false, filtersRead_ = false, quantizationRead_ = false, commentRead_ = false;
    int width_ = 0, height_ = 0, pixelsPerInch_ = 0, blocks_ = 0;
    double shift_ = 0.0, scale_ = 0.0, binCentre_ = 0.0;
    FilterPair filters_;
    Bins bins_;
    std::array<HuffmanTable, kTableSlots> tables_;
    std::array<bool, kTableSlots> defined_{};
    wsq::Tree tree_;
    // Set by planSubbands: the number of indices that all blocks must add up to.
    std::size_t expected_ = 0;
    std::vector<int32_t> indices_;
};

}  // namespace

bool decodeWsq(const std::vector<unsigned char>& wsq, GreyImage& image, std::string& error) {
    image = GreyImage();
    StreamReader reader(wsq);
    if (!reader.read(false, error)) return false;
    reader.reconstruct(image);
    return true;
}

bool readWsqFrame(const std::vector<unsigned char>& wsq, WsqFrame& frame, std::string& error) {
    frame = WsqFrame();
    StreamReader reader(wsq);
    if (!reader.read(true, error)) return false;
    if (!reader.hasFrame()) {
        error = "it has no frame header";
        return false;
    }
    frame.width = reader.width();
    frame.height = reader.height();
    frame.pixelsPerInch = reader.pixelsPerInch();
    return true;
}
