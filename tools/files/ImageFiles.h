// Saving delivered images and converting image files: 8-bit grey PNG, WSQ,
// ISO/IEC 19794-4 finger image records and ANSI/NIST-ITL transactions, all
// recording the resolution of the image.
#ifndef TOOLS_IMAGEFILES_H
#define TOOLS_IMAGEFILES_H

#include <chrono>
#include <string>
#include <vector>

#include "tools/cli/CommandLine.h"
#include "tools/files/WholeFile.h"
#include "imaging/records/AnsiNistTransaction.h"
#include "imaging/records/FingerDescription.h"
#include "imaging/GreyImage.h"
#include "imaging/wsq/WsqCodec.h"

// How the records describe and compress an image.
struct ImageFileSettings {
    FingerDescription finger;
    IsoImageCoding isoImage;
    AnsiNistImageCoding an2kImage = AnsiNistImageCoding::Wsq;
    double wsqBitRate = kDefaultWsqBitRate;
    // For ANSI/NIST-ITL: YYYYMMDD, a number unique to the file, and what the
    // receiving system assigns.
    std::string date;
    std::string controlNumber;
    AnsiNistParties parties;
};

// The options' choices for an image taken at `when`; the control number of
// an ANSI/NIST-ITL file is --tcn or a safe form of `name`.
ImageFileSettings imageFileSettings(const Options& options, std::chrono::system_clock::time_point when,
                                    const std::string& name);

// "<sensor id>-<sequence>-<yyyymmdd>-<hhmmss>-<ms>" and the format's
// extension (.png, .fir, .wsq, .an2). The sensor id holds bytes of the
// scanner's serial number, so anything but letters, digits, '-' and '_'
// becomes '_': the name can never leave the output directory.
std::string imageFileName(const std::string& sensorId, unsigned sequence, std::chrono::system_clock::time_point when,
                          ImageFormat format);

// ".png" and so on, and the format a file's extension names (false: none).
std::string formatExtension(ImageFormat format);
bool formatOfExtension(const std::string& path, ImageFormat& format);
// "PNG", "WSQ", "ISO/IEC 19794-4", "ANSI/NIST-ITL".
std::string formatName(ImageFormat format);

// Writes the image in the format; false with a reason on failure, and then
// the file is as it was before.
bool writeImageFile(const std::string& path, ImageFormat format, const GreyImage& image,
                    const ImageFileSettings& settings, std::string& error);

// Reads and decodes a file of the format; the finger position is that of
// the record, unknown for PNG and WSQ.
bool readImageFile(const std::string& path, ImageFormat format, GreyImage& image, FingerDescription& finger,
                   std::string& error);

bool isAllZero(const std::vector<unsigned char>& pixels);

#endif
