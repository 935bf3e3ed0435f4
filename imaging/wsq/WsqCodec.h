// WSQ grey-scale fingerprint compression: streams with every marker, table
// and the NIST comment that receiving systems expect.
#ifndef IMAGING_WSQCODEC_H
#define IMAGING_WSQCODEC_H

#include <string>
#include <vector>

#include "imaging/GreyImage.h"

const double kDefaultWsqBitRate = 0.75;
const double kLargestWsqBitRate = 8.0;
// Receivers' encoders refuse smaller images, and their decoders' border
// handling departs from ours below 81 pixels.
const int kSmallestWsqSide = 256;

struct WsqOptions {
    double bitsPerPixel = kDefaultWsqBitRate;
    // A closed system that decodes its own files may go below 256 pixels.
    int smallestSide = kSmallestWsqSide;
};

bool encodeWsq(const GreyImage& image, std::vector<unsigned char>& wsq, std::string& error,
               const WsqOptions& options = WsqOptions());

// The resolution comes from the stream's NIST comment; 0 when it has none.
bool decodeWsq(const std::vector<unsigned char>& wsq, GreyImage& image, std::string& error);

// The frame header's size and the comment's resolution (0: none), without
// decoding the image: what a container checks its own fields against.
struct WsqFrame {
    int width = 0;
    int height = 0;
    int pixelsPerInch = 0;
};
bool readWsqFrame(const std::vector<unsigned char>& wsq, WsqFrame& frame, std::string& error);

#endif
