// The ANSI/NIST-ITL reader on any bytes, in a heap block of their exact
// size: it refuses with a reason, or every image it accepts holds what its
// fields promise, and decoding the one image gives the record's size.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "imaging/records/AnsiNistTransaction.h"

namespace {
// The decoders are the same at every size; large images only slow the search.
const uint64_t kLargestFuzzedPixels = 256 * 256;

[[noreturn]] void fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "an2k reader fuzzer: %s (%s)\n", what, detail.c_str());
    std::abort();
}

void checkImage(const AnsiNistImage& image) {
    if (image.data.empty()) fail("accepted an image without data", "");
    if (image.width < 1 || image.height < 1 || image.fingerPositions.empty())
        fail("accepted an image without its fields", "");
    const uint64_t pixels = static_cast<uint64_t>(image.width) * static_cast<uint64_t>(image.height);
    if (image.compression == "NONE" && image.data.size() != pixels * static_cast<uint64_t>(image.bitsPerPixel) / 8)
        fail("accepted uncompressed data of another size", std::to_string(image.data.size()));
    if (image.compression == "WSQ20" && (image.data[0] != 0xFF || image.data[1] != 0xA0))
        fail("accepted WSQ data without the start-of-image marker", "");
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<unsigned char> bytes(data, data + size);
    AnsiNistFile transaction;
    std::string error;
    if (!readAnsiNist(bytes, transaction, error)) {
        if (error.empty()) fail("refused without a reason", "");
        return 0;
    }
    for (const AnsiNistImage& image : transaction.images) checkImage(image);
    if (transaction.images.size() != 1) return 0;
    const AnsiNistImage& stored = transaction.images.front();
    if (static_cast<uint64_t>(stored.width) * static_cast<uint64_t>(stored.height) > kLargestFuzzedPixels) return 0;
    GreyImage image;
    FingerDescription finger;
    if (!decodeAnsiNistImage(bytes, image, finger, error)) {
        if (error.empty()) fail("an image refused without a reason", "");
        return 0;
    }
    if (image.width != stored.width || image.height != stored.height || !hasPixels(image))
        fail("the decoded image does not have the record's size",
             std::to_string(image.width) + "x" + std::to_string(image.height));
    return 0;
}
