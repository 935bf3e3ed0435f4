// The WSQ decoder on any bytes, in a heap block of their exact size: it
// refuses with a reason or gives an image of the frame header's size, that
// agrees with what the NIST comment declares (size, 8 bits a pixel), whose
// size the comment confirms when nothing is coded, and that compresses and
// decodes again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "imaging/wsq/WsqCodec.h"
#include "imaging/wsq/WsqStream.h"

namespace {
// The decoder is the same at every size; large frames only slow the search
// (a frame with nothing coded is filled at once, and is decoded whatever
// its size).
const std::size_t kLargestFuzzedPixels = 256 * 256;

[[noreturn]] void fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "wsq decoder fuzzer: %s (%s)\n", what, detail.c_str());
    std::abort();
}

// What the stream declares, read from its segments here.
struct Declared {
    int width = 0, height = 0;
    bool anyCoded = false;
    // From the first NIST comment before the first block; -1: not given.
    long commentWidth = -1, commentHeight = -1, commentDepth = -1;
};

long commentValue(const std::string& comment, const std::string& name) {
    std::size_t at = 0;
    while (at <= comment.size()) {
        std::size_t end = comment.find('\n', at);
        if (end == std::string::npos) end = comment.size();
        const std::string line = comment.substr(at, end - at);
        if (line.compare(0, name.size() + 1, name + " ") == 0 || line.compare(0, name.size() + 1, name + "\t") == 0)
            return std::strtol(line.c_str() + name.size() + 1, nullptr, 10);
        at = end + 1;
    }
    return -1;
}

bool readDeclared(const std::vector<unsigned char>& bytes, Declared& d) {
    std::vector<wsq::Segment> segments;
    std::string error;
    if (!wsq::readSegments(bytes, segments, error)) return false;
    bool comment = false, block = false;
    for (const wsq::Segment& s : segments) {
        if (s.marker == wsq::kStartOfFrame) {
            d.width = s.frame.width;
            d.height = s.frame.height;
        }
        if (s.marker == wsq::kQuantizationTable && !block)
            for (const wsq::ScaledInteger& q : s.quantization.width) d.anyCoded = d.anyCoded || q.mantissa != 0;
        if (s.marker == wsq::kComment && !comment && !block && s.comment.compare(0, 8, "NIST_COM") == 0) {
            comment = true;
            d.commentWidth = commentValue(s.comment, "PIX_WIDTH");
            d.commentHeight = commentValue(s.comment, "PIX_HEIGHT");
            d.commentDepth = commentValue(s.comment, "PIX_DEPTH");
        }
        block = block || s.marker == wsq::kStartOfBlock;
    }
    return true;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<unsigned char> bytes(data, data + size);
    Declared declared;
    const bool segmented = readDeclared(bytes, declared);
    if (segmented && declared.anyCoded &&
        static_cast<std::size_t>(declared.width) * static_cast<std::size_t>(declared.height) > kLargestFuzzedPixels)
        return 0;
    WsqFrame frame;
    std::string frameError;
    const bool framed = readWsqFrame(bytes, frame, frameError);
    GreyImage image;
    std::string error;
    if (!decodeWsq(bytes, image, error)) {
        if (error.empty()) fail("refused without a reason", "");
        return 0;
    }
    if (!framed || !segmented) fail("decoded a stream whose frame header or segments cannot be read", frameError);
    if (image.width != frame.width || image.height != frame.height || image.width != declared.width ||
        image.height != declared.height || !hasPixels(image))
        fail("the image does not have the frame header's size",
             std::to_string(image.width) + "x" + std::to_string(image.height));
    if ((declared.commentWidth >= 0 && declared.commentWidth != image.width) ||
        (declared.commentHeight >= 0 && declared.commentHeight != image.height))
        fail("the image does not have the NIST comment's size",
             std::to_string(declared.commentWidth) + "x" + std::to_string(declared.commentHeight));
    if (declared.commentDepth >= 0 && declared.commentDepth != 8)
        fail("accepted a comment of another depth", std::to_string(declared.commentDepth));
    if (!declared.anyCoded && (declared.commentWidth < 0 || declared.commentHeight < 0))
        fail("accepted a frame with nothing coded whose size nothing confirms",
             std::to_string(image.width) + "x" + std::to_string(image.height));
    if (image.pixels.size() > kLargestFuzzedPixels) return 0;
    WsqOptions closed;
    closed.smallestSide = 1;
    std::vector<unsigned char> again;
    GreyImage back;
    if (!encodeWsq(image, again, error, closed) || !decodeWsq(again, back, error))
        fail("the decoded image does not compress again", error);
    if (back.width != image.width || back.height != image.height) fail("compressed again, the image changed size", "");
    return 0;
}
