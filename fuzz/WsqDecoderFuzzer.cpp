// The WSQ decoder on any bytes, in a heap block of their exact size: it
// refuses with a reason or gives an image of the frame header's size, and
// that image compresses and decodes again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "imaging/wsq/WsqCodec.h"

namespace {
// The decoder is the same at every size; large frames only slow the search.
const std::size_t kLargestFuzzedPixels = 256 * 256;

[[noreturn]] void fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "wsq decoder fuzzer: %s (%s)\n", what, detail.c_str());
    std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<unsigned char> bytes(data, data + size);
    WsqFrame frame;
    std::string frameError;
    const bool framed = readWsqFrame(bytes, frame, frameError);
    if (framed && static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height) > kLargestFuzzedPixels)
        return 0;
    GreyImage image;
    std::string error;
    if (!decodeWsq(bytes, image, error)) {
        if (error.empty()) fail("refused without a reason", "");
        return 0;
    }
    if (!framed) fail("decoded a stream whose frame header cannot be read", frameError);
    if (image.width != frame.width || image.height != frame.height || !hasPixels(image))
        fail("the image does not have the frame header's size", std::to_string(image.width) + "x" + std::to_string(image.height));
    WsqOptions closed;
    closed.smallestSide = 1;
    std::vector<unsigned char> again;
    GreyImage back;
    if (!encodeWsq(image, again, error, closed) || !decodeWsq(again, back, error)) fail("the decoded image does not compress again", error);
    if (back.width != image.width || back.height != image.height) fail("compressed again, the image changed size", "");
    return 0;
}
