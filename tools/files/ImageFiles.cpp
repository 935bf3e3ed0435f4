#include "tools/files/ImageFiles.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

#include "tools/files/LocalTime.h"
#include "tools/files/WholeFile.h"
#include "imaging/records/AnsiNistTransaction.h"
#include "imaging/records/IsoRecord.h"
#include "imaging/PngCodec.h"
#include "imaging/wsq/WsqCodec.h"
#include "platform/diagnostics.h"

namespace {

std::string fileSafe(const std::string& text) {
    std::string safe = text.empty() ? std::string("sensor") : text;
    for (char& c : safe) {
        bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!keep) c = '_';
    }
    return safe;
}

bool encodeImage(ImageFormat format, const GreyImage& image, const ImageFileSettings& settings,
                 std::vector<unsigned char>& bytes, std::string& error) {
    switch (format) {
        case ImageFormat::IsoRecord: {
            IsoImageCoding coding = settings.isoImage;
            coding.wsqBitsPerPixel = settings.wsqBitRate;
            return encodeFingerImageRecord(image, bytes, error, settings.finger, coding);
        }
        case ImageFormat::Wsq: {
            WsqOptions options;
            options.bitsPerPixel = settings.wsqBitRate;
            return encodeWsq(image, bytes, error, options);
        }
        case ImageFormat::AnsiNist: {
            AnsiNistOptions options;
            options.coding = settings.an2kImage;
            options.wsqBitsPerPixel = settings.wsqBitRate;
            options.finger = settings.finger;
            options.date = settings.date;
            options.controlNumber = settings.controlNumber;
            options.parties = settings.parties;
            return encodeAnsiNistImage(image, options, bytes, error);
        }
        default: return encodeGreyPng(image, bytes, error);
    }
}

}  // namespace

ImageFileSettings imageFileSettings(const Options& options, std::chrono::system_clock::time_point when,
                                    const std::string& name) {
    ImageFileSettings settings;
    settings.finger.fingerPosition = options.finger == kFingerNotGiven ? kFingerUnknown : options.finger;
    settings.isoImage.kind = options.isoImage;
    settings.an2kImage = options.an2kImage;
    settings.wsqBitRate = options.wsqBitRate;
    settings.date = localTimeText(when, "%Y%m%d", "19700101");
    settings.controlNumber = options.controlNumber.empty() ? controlNumberFrom(name) : options.controlNumber;
    if (!options.transactionType.empty()) settings.parties.transactionType = options.transactionType;
    if (!options.destinationAgency.empty()) settings.parties.destinationAgency = options.destinationAgency;
    if (!options.originatingAgency.empty()) settings.parties.originatingAgency = options.originatingAgency;
    return settings;
}

std::string imageFileName(const std::string& sensorId, unsigned sequence, std::chrono::system_clock::time_point when,
                          ImageFormat format) {
    const std::string stamp = localTimeText(when, "%Y%m%d-%H%M%S", "00000000-000000");
    char name[96];
    std::snprintf(name, sizeof name, "-%04u-%s-%03ld", sequence, stamp.c_str(), millisecondsOf(when));
    return fileSafe(sensorId) + name + formatExtension(format);
}

std::string formatExtension(ImageFormat format) {
    switch (format) {
        case ImageFormat::IsoRecord: return ".fir";
        case ImageFormat::Wsq: return ".wsq";
        case ImageFormat::AnsiNist: return ".an2";
        default: return ".png";
    }
}

bool formatOfExtension(const std::string& path, ImageFormat& format) {
    const std::string::size_type dot = path.find_last_of('.');
    const std::string::size_type separator = path.find_last_of("/\\");
    if (dot == std::string::npos || (separator != std::string::npos && dot < separator)) return false;
    std::string extension = path.substr(dot);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (ImageFormat f : {ImageFormat::Png, ImageFormat::IsoRecord, ImageFormat::Wsq, ImageFormat::AnsiNist}) {
        if (extension == formatExtension(f)) {
            format = f;
            return true;
        }
    }
    return false;
}

std::string formatName(ImageFormat format) {
    switch (format) {
        case ImageFormat::IsoRecord: return "ISO/IEC 19794-4";
        case ImageFormat::Wsq: return "WSQ";
        case ImageFormat::AnsiNist: return "ANSI/NIST-ITL";
        default: return "PNG";
    }
}

bool writeImageFile(const std::string& path, ImageFormat format, const GreyImage& image,
                    const ImageFileSettings& settings, std::string& error) {
    if (!hasPixels(image)) {
        error = "no pixels to save";
        return false;
    }
    std::vector<unsigned char> bytes;
    if (!encodeImage(format, image, settings, bytes, error)) {
        error = "cannot write " + path + " as " + formatName(format) + ": " + error;
        return false;
    }
    return writeWholeFile(path, bytes, error);
}

bool readImageFile(const std::string& path, ImageFormat format, GreyImage& image, FingerDescription& finger,
                   std::string& error) {
    finger = FingerDescription();
    std::vector<unsigned char> bytes;
    bool read = readWholeFile(path, bytes, error);
    if (read) {
        switch (format) {
            case ImageFormat::IsoRecord: read = decodeFingerImageRecord(bytes, image, finger, error); break;
            case ImageFormat::Wsq: read = decodeWsq(bytes, image, error); break;
            case ImageFormat::AnsiNist: read = decodeAnsiNistImage(bytes, image, finger, error); break;
            default: read = decodeGreyPng(bytes, image, error); break;
        }
    }
    if (!read) error = path + " is not a readable " + formatName(format) + " file: " + error;
    return read;
}

bool isAllZero(const std::vector<unsigned char>& pixels) {
    return std::all_of(pixels.begin(), pixels.end(), [](unsigned char p) { return p == 0; });
}
