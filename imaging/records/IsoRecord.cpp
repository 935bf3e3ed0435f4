#include "imaging/records/IsoRecord.h"

#include <cstdint>
#include <cstring>

#include "imaging/Failure.h"
#include "imaging/wsq/WsqCodec.h"

using imaging::fail;

namespace {

const std::size_t kGeneralHeaderSize = 32;
const std::size_t kImageHeaderSize = 14;
const int kLargestField = 0xFFFF;
const unsigned char kAcquisitionLevel500ppi = 31;
const unsigned char kScaleUnitsPixelsPerInch = 1;
const unsigned char kPixelDepth = 8;
const unsigned char kUncompressed = 0;
const unsigned char kCompressedWsq = 2;
const unsigned char kQualityUndefined = 254;
const unsigned char kImpressionLiveScanPlain = 0;
const unsigned char kIdentifier[8] = {'F', 'I', 'R', 0, '0', '1', '0', 0};

void bigEndian(std::vector<unsigned char>& out, uint64_t value, int bytes) {
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(value >> shift));
}

uint64_t readBigEndian(const std::vector<unsigned char>& in, std::size_t at, int bytes) {
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value = (value << 8) | in[at + static_cast<std::size_t>(i)];
    return value;
}

bool fitsField(int value) { return value > 0 && value <= kLargestField; }

void appendGeneralHeader(std::vector<unsigned char>& out, const GreyImage& image, uint64_t recordLength,
                         unsigned char compression) {
    out.insert(out.end(), std::begin(kIdentifier), std::end(kIdentifier));
    bigEndian(out, recordLength, 6);
    bigEndian(out, 0, 2);  // capture device: unspecified
    bigEndian(out, kAcquisitionLevel500ppi, 2);
    out.push_back(1);  // one finger image
    out.push_back(kScaleUnitsPixelsPerInch);
    bigEndian(out, static_cast<uint64_t>(image.xResolution), 2);  // scan resolution
    bigEndian(out, static_cast<uint64_t>(image.yResolution), 2);
    bigEndian(out, static_cast<uint64_t>(image.xResolution), 2);  // image resolution: not rescaled
    bigEndian(out, static_cast<uint64_t>(image.yResolution), 2);
    out.push_back(kPixelDepth);
    out.push_back(compression);
    bigEndian(out, 0, 2);  // reserved
}

unsigned char qualityByte(int quality) {
    return quality >= 0 && quality <= 100 ? static_cast<unsigned char>(quality) : kQualityUndefined;
}

void appendImageHeader(std::vector<unsigned char>& out, const GreyImage& image, uint64_t blockLength,
                       const FingerDescription& finger) {
    bigEndian(out, blockLength, 4);
    out.push_back(static_cast<unsigned char>(finger.fingerPosition));
    out.push_back(1);  // count of views
    out.push_back(1);  // view number
    out.push_back(qualityByte(finger.quality));
    out.push_back(kImpressionLiveScanPlain);
    bigEndian(out, static_cast<uint64_t>(image.width), 2);
    bigEndian(out, static_cast<uint64_t>(image.height), 2);
    out.push_back(0);  // reserved
}

bool decodeImageData(const std::vector<unsigned char>& data, unsigned compression, int width, int height,
                     GreyImage& image, std::string& error) {
    if (compression == kUncompressed) {
        if (data.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
            return fail("its image block holds " + std::to_string(data.size()) + " pixel bytes where " +
                            std::to_string(width) + " x " + std::to_string(height) + " are needed",
                        error);
        image.width = width;
        image.height = height;
        image.pixels = data;
        return true;
    }
    if (compression != kCompressedWsq)
        return fail("image compression " + std::to_string(compression) +
                        " (byte 29) is not supported (0 and 2, WSQ, are)",
                    error);
    std::string problem;
    if (!decodeWsq(data, image, problem))
        return fail("its WSQ image is damaged: " + problem + " in the stream that starts at byte 46", error);
    if (image.width != width || image.height != height)
        return fail("its WSQ image is " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                        " pixels, the record says " + std::to_string(width) + " x " + std::to_string(height),
                    error);
    return true;
}

}  // namespace

bool encodeFingerImageRecord(const GreyImage& image, std::vector<unsigned char>& record, std::string& error,
                             const FingerDescription& finger, const IsoImageCoding& coding) {
    record.clear();
    if (finger.fingerPosition < kFingerUnknown || finger.fingerPosition > kLargestFingerCode)
        return fail("finger position " + std::to_string(finger.fingerPosition) + " is not 0 to 10", error);
    if (image.xResolution <= 0 || image.yResolution <= 0) return fail("no resolution to record", error);
    if (!fitsField(image.width) || !fitsField(image.height) || !fitsField(image.xResolution) ||
        !fitsField(image.yResolution))
        return fail("the size or resolution does not fit an ISO/IEC 19794-4 record", error);
    std::vector<unsigned char> compressed;
    const bool wsq = coding.kind == IsoImageCoding::Wsq;
    if (wsq) {
        WsqOptions options;
        options.bitsPerPixel = coding.wsqBitsPerPixel;
        if (!encodeWsq(image, compressed, error, options)) return false;
    }
    const std::vector<unsigned char>& data = wsq ? compressed : image.pixels;
    const uint64_t blockLength = kImageHeaderSize + data.size();
    record.reserve(static_cast<std::size_t>(kGeneralHeaderSize + blockLength));
    appendGeneralHeader(record, image, kGeneralHeaderSize + blockLength, wsq ? kCompressedWsq : kUncompressed);
    appendImageHeader(record, image, blockLength, finger);
    record.insert(record.end(), data.begin(), data.end());
    return true;
}

bool decodeFingerImageRecord(const std::vector<unsigned char>& record, GreyImage& image, FingerDescription& finger,
                             std::string& error) {
    image = GreyImage();
    if (record.size() < kGeneralHeaderSize + kImageHeaderSize)
        return fail("it is " + std::to_string(record.size()) + " bytes, shorter than the record's headers (46)", error);
    if (std::memcmp(record.data(), kIdentifier, 4) != 0) return fail("it does not start with FIR", error);
    if (std::memcmp(record.data() + 4, kIdentifier + 4, 4) != 0)
        return fail("its version (byte 4) is not 010 (2005)", error);
    if (readBigEndian(record, 8, 6) != record.size())
        return fail("its record length (byte 8) is " + std::to_string(readBigEndian(record, 8, 6)) +
                        " bytes, the file " + std::to_string(record.size()),
                    error);
    // One image is all a reader here can give back; the others would be
    // dropped without a word.
    if (record[18] != 1)
        return fail("it holds " + std::to_string(record[18]) + " finger images (byte 18); records of one are read",
                    error);
    if (record[19] != 1 && record[19] != 2)
        return fail("its scale units (byte 19) are " + std::to_string(record[19]) +
                        "; 1 (pixels per inch) and 2 (per centimetre) are defined",
                    error);
    if (record[28] != kPixelDepth)
        return fail("its pixel depth (byte 28) is " + std::to_string(record[28]) + " bits; 8 are supported", error);
    const uint64_t blockLength = readBigEndian(record, kGeneralHeaderSize, 4);
    const uint64_t rest = record.size() - kGeneralHeaderSize;
    if (blockLength < kImageHeaderSize || blockLength > rest)
        return fail("its image block length (byte 32) " + std::to_string(blockLength) + " does not fit the record",
                    error);
    if (blockLength != rest)
        return fail(std::to_string(rest - blockLength) + " bytes follow its image block (from byte " +
                        std::to_string(kGeneralHeaderSize + blockLength) + ")",
                    error);
    const std::size_t header = kGeneralHeaderSize;
    const int width = static_cast<int>(readBigEndian(record, header + 9, 2));
    const int height = static_cast<int>(readBigEndian(record, header + 11, 2));
    if (width == 0 || height == 0) return fail("its image header (byte 41) gives no image size", error);
    const auto dataStart = record.begin() + static_cast<std::ptrdiff_t>(header + kImageHeaderSize);
    const std::vector<unsigned char> data(dataStart,
                                          dataStart + static_cast<std::ptrdiff_t>(blockLength - kImageHeaderSize));
    if (!decodeImageData(data, record[29], width, height, image, error)) return false;
    image.xResolution = pixelsPerInch(static_cast<int>(readBigEndian(record, 24, 2)), record[19]);
    image.yResolution = pixelsPerInch(static_cast<int>(readBigEndian(record, 26, 2)), record[19]);
    finger.fingerPosition = record[header + 4];
    finger.quality = record[header + 7] <= 100 ? record[header + 7] : kQualityNotComputed;
    return true;
}
