// Saving delivered images: 8-bit grey PNG files or ISO/IEC 19794-4 finger
// image records, both recording the resolution the plug-in reported.
#ifndef TOOLS_IMAGEFILES_H
#define TOOLS_IMAGEFILES_H

#include <chrono>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "imaging/FingerDescription.h"
#include "imaging/GreyImage.h"

// "<sensor id>-<sequence>-<yyyymmdd>-<hhmmss>-<ms>.png" (".fir" for a record).
// The sensor id holds bytes of the scanner's serial number, so anything but
// letters, digits, '-' and '_' becomes '_': the name can never leave the
// output directory.
std::string imageFileName(const std::string& sensorId, unsigned sequence,
                          std::chrono::system_clock::time_point when, ImageFormat format);

// Writes the image in the format; false with a reason on failure, and then
// no file is left.
bool writeImageFile(const std::string& path, ImageFormat format, const GreyImage& image, std::string& error,
                    const FingerDescription& finger = FingerDescription());

bool isAllZero(const std::vector<unsigned char>& pixels);

#endif
