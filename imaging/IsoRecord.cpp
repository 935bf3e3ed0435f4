#include "IsoRecord.h"

#include <cstdint>

namespace {

const std::size_t kGeneralHeaderSize = 32;
const std::size_t kImageHeaderSize = 14;
const int kLargestField = 0xFFFF;
const unsigned char kAcquisitionLevel500ppi = 31;
const unsigned char kScaleUnitsPixelsPerInch = 1;
const unsigned char kPixelDepth = 8;
const unsigned char kUncompressed = 0;
const unsigned char kQualityUndefined = 254;
const unsigned char kImpressionLiveScanPlain = 0;

// Writes the highest byte first by shifting down: 300 in 2 bytes gives 1 (300 >> 8), then 44. Bits
// above the given width are dropped without notice, so callers check the range beforehand.
void bigEndian(std::vector<unsigned char>& out, uint64_t value, int bytes) {
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(value >> shift));
}

// Zero is refused as well as overflow, since the decoder takes a zero width or height for a
// missing size.
bool fitsField(int value) { return value > 0 && value <= kLargestField; }

void appendGeneralHeader(std::vector<unsigned char>& out, const GreyImage& image, uint64_t recordLength) {
    out.insert(out.end(), {'F', 'I', 'R', 0, '0', '1', '0', 0});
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
    out.push_back(kUncompressed);
    bigEndian(out, 0, 2);  // reserved
}

// A quality outside 0 to 100 becomes the undefined mark 254, which the decoder turns into
// kQualityNotComputed.
unsigned char qualityByte(int quality) {
    return quality >= 0 && quality <= 100 ? static_cast<unsigned char>(quality) : kQualityUndefined;
}

// The block length counts this header of 14 bytes as well as the data behind it.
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

}  // namespace

bool encodeFingerImageRecord(const GreyImage& image, std::vector<unsigned char>& record, std::string& error,
                             const FingerDescription& finger) {
    record.clear();
    if (finger.fingerPosition < kFingerUnknown || finger.fingerPosition > kLargestFingerCode) {
        error = "finger position " + std::to_string(finger.fingerPosition) + " is not 0 to 10";
        return false;
    }
    if (!fitsField(image.width) || !fitsField(image.height) || !fitsField(image.xResolution) ||
        !fitsField(image.yResolution)) {
        error = "the size or resolution does not fit an ISO/IEC 19794-4 record";
        return false;
    }
    const uint64_t pixelBytes = static_cast<uint64_t>(image.width) * static_cast<uint64_t>(image.height);
    const uint64_t blockLength = kImageHeaderSize + pixelBytes;
    record.reserve(static_cast<std::size_t>(kGeneralHeaderSize + blockLength));
    appendGeneralHeader(record, image, kGeneralHeaderSize + blockLength);
    appendImageHeader(record, image, blockLength, finger);
    record.insert(record.end(), image.pixels.begin(), image.pixels.end());
    return true;
}
