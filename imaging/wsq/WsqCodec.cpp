#include "imaging/wsq/WsqCodec.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "imaging/Failure.h"
#include "imaging/wsq/WsqHuffman.h"
#include "imaging/wsq/WsqQuantizer.h"
#include "imaging/wsq/WsqStream.h"
#include "imaging/wsq/WsqTransform.h"

using imaging::fail;

namespace {

using wsq::Bins;
using wsq::FilterPair;
using wsq::HuffmanTable;
using wsq::ScaledInteger;
using wsq::Segment;

const uint32_t kLargest32 = 4294967295u;
const char kNistCommentTag[] = "NIST_COM";
// Every known file carries the bin centre 0.44, and as 44 / 10^2, not with
// the largest exponent that other values get.
const ScaledInteger kBinCentreAsStored{2, 44};

// Subbands each of the three blocks codes, and the table it uses.
struct BlockPlan {
    int firstSubband, endSubband, table;
};
const int kBlockCount = 3;
const BlockPlan kBlocks[kBlockCount] = {{0, 19, 0}, {19, 52, 1}, {52, 60, 1}};

Segment segmentOf(wsq::Marker marker) {
    Segment s;
    s.marker = marker;
    return s;
}

std::string nistComment(const GreyImage& image, double bitsPerPixel) {
    char rate[32];
    std::snprintf(rate, sizeof rate, "%f", bitsPerPixel);
    const int ppi = image.xResolution > 0 ? image.xResolution : -1;
    return std::string(kNistCommentTag) + " 9\nPIX_WIDTH " + std::to_string(image.width) + "\nPIX_HEIGHT " +
           std::to_string(image.height) + "\nPIX_DEPTH 8\nPPI " + std::to_string(ppi) +
           "\nLOSSY 1\nCOLORSPACE GRAY\nCOMPRESSION WSQ\nWSQ_BITRATE " + rate;
}

std::vector<wsq::FilterCoefficient> storedHalf(const std::vector<double>& half) {
    std::vector<wsq::FilterCoefficient> stored;
    for (double c : half) stored.push_back({c < 0, wsq::scaled(std::fabs(c), kLargest32)});
    return stored;
}

std::vector<double> filterHalf(const std::vector<wsq::FilterCoefficient>& stored) {
    std::vector<double> half;
    for (const wsq::FilterCoefficient& c : stored)
        half.push_back(c.negative ? -c.magnitude.value() : c.magnitude.value());
    return half;
}

Segment transformTable(const FilterPair& filters) {
    Segment s = segmentOf(wsq::kTransformTable);
    s.transform.lowpassTaps = static_cast<uint8_t>(2 * filters.lowpassHalf.size() - 1);
    s.transform.highpassTaps = static_cast<uint8_t>(2 * filters.highpassHalf.size() - 1);
    s.transform.lowpassHalf = storedHalf(filters.lowpassHalf);
    s.transform.highpassHalf = storedHalf(filters.highpassHalf);
    return s;
}

Segment quantizationTable(const Bins& bins) {
    Segment s = segmentOf(wsq::kQuantizationTable);
    s.quantization.binCentre = kBinCentreAsStored;
    for (int k = 0; k < wsq::kSubbands; ++k) {
        s.quantization.width[k] = wsq::scaled(bins.width[k], wsq::kLargest16);
        s.quantization.zeroWidth[k] = wsq::scaled(bins.zeroWidth[k], wsq::kLargest16);
    }
    return s;
}

Segment frameHeader(const GreyImage& image, const ScaledInteger& shift, const ScaledInteger& scale) {
    Segment s = segmentOf(wsq::kStartOfFrame);
    s.frame.height = static_cast<uint16_t>(image.height);
    s.frame.width = static_cast<uint16_t>(image.width);
    s.frame.shift = shift;
    s.frame.scale = scale;
    return s;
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
    return {wsq::scaled(mean, wsq::kLargest16), wsq::scaled(spread, wsq::kLargest16)};
}

std::string encodingProblem(const GreyImage& image, const WsqOptions& options) {
    if (!hasPixels(image)) return "no pixels to compress";
    const int smallest = std::max(1, options.smallestSide);
    if (image.width < smallest || image.height < smallest)
        return "the image is " + std::to_string(image.width) + " x " + std::to_string(image.height) +
               " pixels; WSQ needs at least " + std::to_string(smallest) + " x " + std::to_string(smallest);
    if (static_cast<uint32_t>(image.width) > wsq::kLargest16 || static_cast<uint32_t>(image.height) > wsq::kLargest16 ||
        image.pixels.size() > kLargestImagePixels)
        return "the image is too large for WSQ";
    if (!(options.bitsPerPixel > 0.0) || options.bitsPerPixel > kLargestWsqBitRate)
        return "the bit rate must be above 0 and at most 8 bits per pixel";
    return std::string();
}

void writeBlocks(std::vector<unsigned char>& out, const std::vector<int32_t>& indices, const wsq::Tree& tree,
                 const Bins& bins) {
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
        if (table != written) {
            Segment dht = segmentOf(wsq::kHuffmanTables);
            dht.huffman.push_back({static_cast<uint8_t>(table), tables[table]});
            wsq::writeSegment(dht, out);
        }
        written = table;
        Segment block = segmentOf(wsq::kStartOfBlock);
        block.blockTable = static_cast<uint8_t>(table);
        wsq::encodeBlock(symbols[b], tables[table], block.data);
        wsq::writeSegment(block, out);
    }
}

}  // namespace

bool encodeWsq(const GreyImage& image, std::vector<unsigned char>& out, std::string& error, const WsqOptions& options) {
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
    Segment comment = segmentOf(wsq::kComment);
    comment.comment = nistComment(image, options.bitsPerPixel);
    for (const Segment& s : {segmentOf(wsq::kStartOfImage), comment, transformTable(filters), quantizationTable(bins),
                             frameHeader(image, norm.shift, norm.scale)})
        wsq::writeSegment(s, out);
    writeBlocks(out, indices, tree, bins);
    wsq::writeSegment(segmentOf(wsq::kEndOfImage), out);
    return true;
}

namespace {

// Gives the segments their meaning: the order they must come in, the
// tables each block draws on, and the image they add up to.
class StreamDecoder {
public:
    explicit StreamDecoder(const std::vector<unsigned char>& bytes) : bytes_(bytes) {}

    // Reads segments up to the end of the image, or only up to the frame
    // header when `frameOnly`. A refusal names the offset of the segment.
    bool read(bool frameOnly, std::string& error) {
        std::size_t at = 0;
        Segment s;
        for (;;) {
            const std::size_t start = at;
            std::string problem;
            bool read = wsq::readSegment(bytes_, at, s, problem);
            if (read && s.marker == wsq::kEndOfImage) return finish(start, error);
            if (read) read = apply(s, problem) && (frameOnly ? !frame_ || checkComment(problem) : true);
            if (!read) return fail(problem + " (at byte " + std::to_string(start) + ")", error);
            if (frameOnly && frame_) return true;
        }
    }

    int width() const { return width_; }
    int height() const { return height_; }
    int pixelsPerInch() const { return pixelsPerInch_; }

    void reconstruct(GreyImage& image) const {
        const std::size_t pixels = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
        image.width = width_;
        image.height = height_;
        image.xResolution = image.yResolution = pixelsPerInch_;
        if (expectedTotal() == 0) {
            // The transform of all zeros is zero: every pixel is the mean.
            image.pixels.assign(pixels, pixel(0.0));
            return;
        }
        std::vector<double> coefficients(pixels, 0.0);
        wsq::dequantize(indices_, coefficients, width_, tree_, bins_, binCentre_);
        wsq::inverseTransform(coefficients, width_, tree_, filters_);
        image.pixels.resize(pixels);
        for (std::size_t i = 0; i < pixels; ++i) image.pixels[i] = pixel(coefficients[i]);
    }

private:
    unsigned char pixel(double coefficient) const {
        const double p = std::floor(coefficient * scale_ + shift_ + 0.5);
        return static_cast<unsigned char>(p >= 255.0 ? 255 : p > 0.0 ? p : 0);
    }

    bool apply(const Segment& s, std::string& error) {
        switch (s.marker) {
            case wsq::kStartOfImage: return true;
            case wsq::kStartOfFrame: return useFrame(s.frame, error);
            case wsq::kTransformTable:
                filters_.lowpassHalf = filterHalf(s.transform.lowpassHalf);
                filters_.highpassHalf = filterHalf(s.transform.highpassHalf);
                filtersRead_ = true;
                return true;
            case wsq::kQuantizationTable: return useQuantization(s.quantization, error);
            case wsq::kHuffmanTables:
                for (const wsq::DefinedTable& d : s.huffman) {
                    tables_[d.id] = d.table;
                    defined_[d.id] = true;
                }
                return true;
            case wsq::kComment: readComment(s.comment); return true;
            default: return decodeBlock(s, error);
        }
    }

    bool useFrame(const wsq::FrameHeader& f, std::string& error) {
        if (frame_) return fail("it has two frame headers", error);
        height_ = f.height;
        width_ = f.width;
        shift_ = f.shift.value();
        scale_ = f.scale.value();
        if (width_ == 0 || height_ == 0) return fail("its frame header gives no image size", error);
        if (static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) > kLargestImagePixels)
            return fail("its frame header gives " + std::to_string(width_) + " x " + std::to_string(height_) +
                            " pixels, too large",
                        error);
        frame_ = true;
        return true;
    }

    bool useQuantization(const wsq::QuantizationTable& q, std::string& error) {
        // The blocks already read were counted by the table in force.
        if (blocks_ > 0) return fail("a quantization table follows the first block", error);
        binCentre_ = q.binCentre.value();
        for (int k = 0; k < wsq::kSubbands; ++k) {
            bins_.width[k] = q.width[k].value();
            bins_.zeroWidth[k] = q.zeroWidth[k].value();
        }
        quantizationRead_ = true;
        return true;
    }

    void readComment(const std::string& text) {
        if (commentRead_ || blocks_ > 0 || text.compare(0, sizeof kNistCommentTag - 1, kNistCommentTag) != 0) return;
        commentRead_ = true;
        std::size_t start = 0;
        while (start <= text.size()) {
            std::size_t stop = text.find('\n', start);
            if (stop == std::string::npos) stop = text.size();
            const std::string line = text.substr(start, stop - start);
            const std::size_t gap = line.find_first_of(" \t");
            if (gap != std::string::npos) readCommentLine(line.substr(0, gap), line.substr(gap + 1));
            start = stop + 1;
        }
    }

    void readCommentLine(const std::string& name, const std::string& value) {
        if (name == "PPI") pixelsPerInch_ = positiveNumber(value);
        for (CommentFigure* figure : {&commentWidth_, &commentHeight_, &commentDepth_})
            if (name == figure->name) {
                figure->twice = figure->given;
                figure->given = true;
                figure->text = value;
                figure->value = positiveNumber(value);
            }
    }

    static int positiveNumber(const std::string& text) {
        if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos) return 0;
        return std::stoi(text);
    }

    // The NIST comment describes the image that the frame header sizes: a
    // comment that says otherwise means one of the two is damaged.
    bool checkComment(std::string& error) const {
        for (const CommentFigure* figure : {&commentWidth_, &commentHeight_, &commentDepth_}) {
            if (figure->twice) return fail("its NIST comment gives " + std::string(figure->name) + " twice", error);
            if (figure->given && figure->value == 0)
                return fail("its NIST comment gives " + std::string(figure->name) + " '" + figure->text +
                                "', not a positive number",
                            error);
        }
        if (commentDepth_.given && commentDepth_.value != 8)
            return fail("its NIST comment gives a pixel depth of " + std::to_string(commentDepth_.value) +
                            " bits; WSQ images have 8",
                        error);
        const int width = commentWidth_.given ? commentWidth_.value : width_;
        const int height = commentHeight_.given ? commentHeight_.value : height_;
        if (width != width_ || height != height_)
            return fail("its frame header gives " + size(width_, height_) + " pixels, its NIST comment " +
                            size(width, height),
                        error);
        return true;
    }

    static std::string size(int width, int height) { return std::to_string(width) + " x " + std::to_string(height); }

    bool decodeBlock(const Segment& s, std::string& error) {
        if (!frame_ || !filtersRead_ || !quantizationRead_)
            return fail("a block comes before the frame header, transform table or quantization table", error);
        const unsigned id = s.blockTable;
        if (id >= wsq::kTableSlots || !defined_[id])
            return fail("a block uses Huffman table " + std::to_string(id) + ", which is not defined", error);
        if (blocks_ == 0) {
            if (!checkComment(error)) return false;
            planSubbands();
            indices_.reserve(expectedTotal());
        }
        if (blocks_ == kBlockCount) return fail("it has a fourth block; WSQ codes its subbands in three", error);
        const int block = blocks_++;
        const std::size_t before = indices_.size();
        std::string problem;
        if (!wsq::decodeBlock(s.data.data(), s.data.size(), tables_[id], before + expected_[block], indices_, problem))
            return fail(blockName(block) + ": " + problem, error);
        // Runs never cross from one block into the next, so a block that
        // holds another count of coefficients is damaged or out of place.
        if (indices_.size() - before != expected_[block])
            return fail(blockName(block) + " holds " + std::to_string(indices_.size() - before) +
                            " coefficients where its subbands have " + std::to_string(expected_[block]),
                        error);
        return true;
    }

    static std::string blockName(int block) {
        return "block " + std::to_string(block + 1) + " (subbands " + std::to_string(kBlocks[block].firstSubband) +
               " to " + std::to_string(kBlocks[block].endSubband - 1) + ")";
    }

    // The subbands, and so each block's coefficient count, follow from the
    // frame size and the bins once both are read.
    void planSubbands() {
        tree_ = wsq::decompositionTree(width_, height_);
        for (int b = 0; b < kBlockCount; ++b) {
            Bins only;
            for (int k = kBlocks[b].firstSubband; k < kBlocks[b].endSubband; ++k) only.width[k] = bins_.width[k];
            expected_[b] = wsq::codedSampleCount(tree_, only);
        }
    }

    std::size_t expectedTotal() const { return expected_[0] + expected_[1] + expected_[2]; }

    bool finish(std::size_t at, std::string& error) {
        const std::string where = " (the end of the image at byte " + std::to_string(at) + ")";
        if (!frame_) return fail("it has no frame header" + where, error);
        if (blocks_ == 0) {
            if (!quantizationRead_ || !filtersRead_)
                return fail("it has no transform or quantization table" + where, error);
            planSubbands();
        }
        for (int b = blocks_; b < kBlockCount; ++b)
            if (expected_[b] > 0)
                return fail("it ends before " + blockName(b) + ", which has " + std::to_string(expected_[b]) +
                                " coefficients" + where,
                            error);
        if (!checkComment(error)) return fail(error + where, error);
        // With nothing coded no block confirms the frame's size: only the
        // NIST comment can, or a damaged header would decode at any size.
        if (expectedTotal() == 0 && !(commentWidth_.given && commentHeight_.given))
            return fail(
                "nothing in it is coded and no NIST comment gives its size, so nothing confirms the frame "
                "header's " +
                    size(width_, height_) + " pixels" + where,
                error);
        return true;
    }

    struct CommentFigure {
        const char* name;
        bool given = false, twice = false;
        int value = 0;
        std::string text;
    };

    const std::vector<unsigned char>& bytes_;
    bool frame_ = false, filtersRead_ = false, quantizationRead_ = false, commentRead_ = false;
    int width_ = 0, height_ = 0, pixelsPerInch_ = 0, blocks_ = 0;
    double shift_ = 0.0, scale_ = 0.0, binCentre_ = 0.0;
    FilterPair filters_;
    Bins bins_;
    std::array<HuffmanTable, wsq::kTableSlots> tables_;
    std::array<bool, wsq::kTableSlots> defined_{};
    wsq::Tree tree_;
    std::array<std::size_t, 3> expected_{};
    std::vector<int32_t> indices_;
    CommentFigure commentWidth_{"PIX_WIDTH", false, false, 0, {}}, commentHeight_{"PIX_HEIGHT", false, false, 0, {}},
        commentDepth_{"PIX_DEPTH", false, false, 0, {}};
};

}  // namespace

bool decodeWsq(const std::vector<unsigned char>& wsq, GreyImage& image, std::string& error) {
    image = GreyImage();
    StreamDecoder reader(wsq);
    if (!reader.read(false, error)) return false;
    reader.reconstruct(image);
    return true;
}

bool readWsqFrame(const std::vector<unsigned char>& wsq, WsqFrame& frame, std::string& error) {
    frame = WsqFrame();
    StreamDecoder reader(wsq);
    if (!reader.read(true, error)) return false;
    frame.width = reader.width();
    frame.height = reader.height();
    frame.pixelsPerInch = reader.pixelsPerInch();
    return true;
}
