// Reads the tool's image files back as an integrator's program would, with
// every check a strict reader makes.
#ifndef TESTS_TOOL_IMAGEFILEREADERS_H
#define TESTS_TOOL_IMAGEFILEREADERS_H

#include <cstdint>
#include <string>
#include <vector>

std::vector<unsigned char> readWholeFile(const std::string& path);

struct PngResolution {
    bool found = false;  // one pHYs chunk, before the image data, CRC right
    std::string problem;
    uint32_t xPixelsPerUnit = 0;
    uint32_t yPixelsPerUnit = 0;
    int unit = -1;  // 1: the metre
};

// The pHYs chunk of a PNG file; every chunk's CRC is checked on the way.
PngResolution readPngResolution(const std::vector<unsigned char>& png);

struct FingerImageRecord {
    bool valid = false;
    std::string problem;
    uint64_t recordLength = 0;
    int captureDevice = -1;
    int acquisitionLevel = -1;
    int images = -1;
    int scaleUnits = -1;
    int xScanResolution = 0, yScanResolution = 0;
    int xImageResolution = 0, yImageResolution = 0;
    int pixelDepth = 0;
    int compression = -1;
    uint64_t blockLength = 0;
    int fingerPosition = -1, views = -1, viewNumber = -1, quality = -1, impression = -1;
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;
};

// An ISO/IEC 19794-4:2005 record of one image: valid when the identifier,
// the version, both lengths and the reserved bytes are right.
FingerImageRecord readFingerImageRecord(const std::vector<unsigned char>& bytes);

#endif
