#include "ImageFileReaders.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// The first byte is the most significant: 00 00 4C E5 gives 19685. The caller makes sure that at +
// count stays within the vector, and count must not exceed 8.
uint64_t bigEndian(const std::vector<unsigned char>& bytes, std::size_t at, int count) {
    uint64_t value = 0;
    for (int i = 0; i < count; ++i) value = (value << 8) | bytes[at + static_cast<std::size_t>(i)];
    return value;
}

// Bit by bit, independent of the tool's table or loop.
uint32_t referenceCrc32(const unsigned char* data, std::size_t size) {
    // PNG's CRC starts with all bits set and is inverted at the end. Bits go in lowest first,
    // which is why the register shifts right and the polynomial is written in reversed form.
    uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        for (int bit = 0; bit < 8; ++bit) {
            bool mix = ((crc ^ (static_cast<uint32_t>(data[i]) >> bit)) & 1u) != 0;
            crc >>= 1;
            if (mix) crc ^= 0xEDB88320u;
        }
    }
    return ~crc;
}

const unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

}  // namespace

std::vector<unsigned char> readWholeFile(const std::string& path) {
    // Stream buffer iterators pass every byte on, where formatted reading would skip white space.
    // A file that cannot be opened gives an empty vector, which both readers below reject as too
    // short.
    std::ifstream file(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

PngResolution readPngResolution(const std::vector<unsigned char>& png) {
    PngResolution result;
    if (png.size() < 8 || std::memcmp(png.data(), kPngSignature, 8) != 0) {
        result.problem = "no PNG signature";
        return result;
    }
    bool imageDataSeen = false;
    for (std::size_t at = 8; at + 12 <= png.size();) {
        uint64_t length = bigEndian(png, at, 4);
        if (at + 12 + length > png.size()) {
            result.problem = "a chunk runs past the end";
            return result;
        }
        std::string type(png.begin() + static_cast<std::ptrdiff_t>(at + 4),
                         png.begin() + static_cast<std::ptrdiff_t>(at + 8));
        std::size_t crcAt = at + 8 + static_cast<std::size_t>(length);
        if (referenceCrc32(&png[at + 4], static_cast<std::size_t>(length) + 4) != bigEndian(png, crcAt, 4)) {
            result.problem = "bad CRC in chunk " + type;
            return result;
        }
        if (type == "IDAT") imageDataSeen = true;
        if (type == "pHYs") {
            if (result.found || imageDataSeen || length != 9) {
                result.problem = "pHYs repeated, misplaced or of the wrong length";
                result.found = false;
                return result;
            }
            result.found = true;
            result.xPixelsPerUnit = static_cast<uint32_t>(bigEndian(png, at + 8, 4));
            result.yPixelsPerUnit = static_cast<uint32_t>(bigEndian(png, at + 12, 4));
            result.unit = png[at + 16];
        }
        if (type == "IEND") return result;
        at = crcAt + 4;
    }
    result.problem = "no IEND chunk";
    result.found = false;
    return result;
}

FingerImageRecord readFingerImageRecord(const std::vector<unsigned char>& bytes) {
    FingerImageRecord record;
    const std::size_t kHeaders = 32 + 14;
    if (bytes.size() < kHeaders) {
        record.problem = "shorter than the two headers";
        return record;
    }
    // Four bytes are compared each time, the closing zero among them.
    if (std::memcmp(bytes.data(), "FIR\0", 4) != 0 || std::memcmp(bytes.data() + 4, "010\0", 4) != 0) {
        record.problem = "not a version 010 finger image record";
        return record;
    }
    record.recordLength = bigEndian(bytes, 8, 6);
    record.captureDevice = static_cast<int>(bigEndian(bytes, 14, 2));
    record.acquisitionLevel = static_cast<int>(bigEndian(bytes, 16, 2));
    record.images = bytes[18];
    record.scaleUnits = bytes[19];
    record.xScanResolution = static_cast<int>(bigEndian(bytes, 20, 2));
    record.yScanResolution = static_cast<int>(bigEndian(bytes, 22, 2));
    record.xImageResolution = static_cast<int>(bigEndian(bytes, 24, 2));
    record.yImageResolution = static_cast<int>(bigEndian(bytes, 26, 2));
    record.pixelDepth = bytes[28];
    record.compression = bytes[29];
    // The reserved bytes of both headers are combined with OR, so a single comparison with zero
    // covers all three.
    uint64_t reserved = bigEndian(bytes, 30, 2);
    record.blockLength = bigEndian(bytes, 32, 4);
    record.fingerPosition = bytes[36];
    record.views = bytes[37];
    record.viewNumber = bytes[38];
    record.quality = bytes[39];
    record.impression = bytes[40];
    record.width = static_cast<int>(bigEndian(bytes, 41, 2));
    record.height = static_cast<int>(bigEndian(bytes, 43, 2));
    reserved |= bytes[45];
    // Two 16-bit sizes can multiply to almost 2^32, more than an int holds, so both are widened
    // first.
    uint64_t pixelBytes = static_cast<uint64_t>(record.width) * static_cast<uint64_t>(record.height);
    // Both lengths are checked against the real size before the pixels are copied. For 7 x 5 the
    // block must be 49 bytes and the file 81. The pixels are counted as one byte each, so only
    // uncompressed 8-bit images fit.
    if (record.recordLength != bytes.size()) {
        record.problem = "the record length is not the file's size";
    } else if (record.blockLength != 14 + pixelBytes || kHeaders + pixelBytes != bytes.size()) {
        record.problem = "the image block's length is not 14 + width x height";
    } else if (reserved != 0) {
        record.problem = "a reserved byte is not zero";
    } else {
        record.valid = true;
        // Everything behind the two headers is pixels, as the checks above have shown that the
        // sizes agree.
        record.pixels.assign(bytes.begin() + kHeaders, bytes.end());
    }
    return record;
}
