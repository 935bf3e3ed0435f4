#include "ImageFiles.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "imaging/IsoRecord.h"
#include "imaging/PngCodec.h"

namespace {

// Works byte by byte and keeps the length, so a two-byte UTF-8 letter becomes two underscores and
// "A/1.b" becomes "A_1_b". An empty text becomes "sensor", so that the file name does not begin
// with the '-' that follows.
std::string fileSafe(const std::string& text) {
    std::string safe = text.empty() ? std::string("sensor") : text;
    for (char& c : safe) {
        // The ranges are spelled out because isalnum depends on the locale.
        bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '_';
        if (!keep) c = '_';
    }
    return safe;
}

bool writeWholeFile(const std::string& path, const std::vector<unsigned char>& bytes, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = "cannot create " + path;
        return false;
    }
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        std::remove(path.c_str());
        error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace

std::string imageFileName(const std::string& sensorId, unsigned sequence,
                          std::chrono::system_clock::time_point when, ImageFormat format) {
    std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    long milliseconds = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count() % 1000);
    char stamp[32] = "00000000-000000";
    // Only the main thread names files, so localtime's shared buffer is safe.
    if (const std::tm* local = std::localtime(&seconds))
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", local);
    char name[96];
    std::snprintf(name, sizeof name, "-%04u-%s-%03ld.%s", sequence, stamp, milliseconds,
                  format == ImageFormat::IsoRecord ? "fir" : "png");
    return fileSafe(sensorId) + name;
}

bool writeImageFile(const std::string& path, ImageFormat format, const GreyImage& image, std::string& error,
                    const FingerDescription& finger) {
    if (!hasPixels(image)) {
        error = "no pixels to save";
        return false;
    }
    std::vector<unsigned char> bytes;
    bool encoded = format == ImageFormat::IsoRecord ? encodeFingerImageRecord(image, bytes, error, finger)
                                                    : encodeGreyPng(image, bytes, error);
    return encoded && writeWholeFile(path, bytes, error);
}

// True for an empty vector too, so a caller who must tell "no pixels" from "black" has to test for
// emptiness first.
bool isAllZero(const std::vector<unsigned char>& pixels) {
    return std::all_of(pixels.begin(), pixels.end(), [](unsigned char p) { return p == 0; });
}
