// The ISO/IEC 19794-4 reader on any bytes, in a heap block of their exact
// size: it refuses with a reason, or the record it accepted holds what it
// declares, read here field by field: its length is the file's, one image
// whose block ends the file, scale units 1 or 2, depth 8, and an image of
// the image header's size (for an uncompressed one, its very bytes).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "imaging/records/IsoRecord.h"

namespace {
const uint64_t kLargestFuzzedPixels = 256 * 256;

[[noreturn]] void fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "iso record fuzzer: %s (%s)\n", what, detail.c_str());
    std::abort();
}

uint64_t be(const uint8_t* p, int bytes) {
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value = (value << 8) | p[i];
    return value;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size >= 46 && be(data + 41, 2) * be(data + 43, 2) > kLargestFuzzedPixels) return 0;
    const std::vector<unsigned char> bytes(data, data + size);
    GreyImage image;
    FingerDescription finger;
    std::string error;
    if (!decodeFingerImageRecord(bytes, image, finger, error)) {
        if (error.empty()) fail("refused without a reason", "");
        return 0;
    }
    if (size < 46) fail("accepted a record shorter than its headers", std::to_string(size));
    if (be(data + 8, 6) != size)
        fail("accepted a record length other than the file's", std::to_string(be(data + 8, 6)));
    if (data[18] != 1) fail("accepted a record of another number of images", std::to_string(data[18]));
    if (data[19] != 1 && data[19] != 2) fail("accepted unknown scale units", std::to_string(data[19]));
    if (data[28] != 8) fail("accepted another pixel depth", std::to_string(data[28]));
    if (be(data + 32, 4) != size - 32) fail("accepted bytes outside the image block", std::to_string(be(data + 32, 4)));
    const int width = static_cast<int>(be(data + 41, 2)), height = static_cast<int>(be(data + 43, 2));
    if (image.width != width || image.height != height || !hasPixels(image))
        fail("the image does not have the header's size",
             std::to_string(image.width) + "x" + std::to_string(image.height));
    if (data[29] == 0 && !std::equal(image.pixels.begin(), image.pixels.end(), data + 46))
        fail("the uncompressed image is not the record's bytes", "");
    if (data[19] == 1 && (image.xResolution != static_cast<int>(be(data + 24, 2)) ||
                          image.yResolution != static_cast<int>(be(data + 26, 2))))
        fail("the resolution is not the record's image resolution", std::to_string(image.xResolution));
    return 0;
}
