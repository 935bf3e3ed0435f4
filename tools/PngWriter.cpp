/*
 * Names image files and writes grey pixels to them as PNG. The stb encoder hands its output to a
 * callback that writes to an open C file, so success is known only after the encoder's result, the
 * file's error flag and the close have all been checked. A file that fails any of these is
 * removed.
 */
#include "PngWriter.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

namespace {

// Replaces byte by byte, so "A/1.b" becomes "A_1_b" and the length stays the same; an empty id
// becomes "sensor".
std::string fileSafe(const std::string& text) {
    std::string safe = text.empty() ? std::string("sensor") : text;
    for (char& c : safe) {
        bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '_';
        if (!keep) c = '_';
    }
    return safe;
}

void appendToFile(void* context, void* data, int size) {
    std::FILE* file = static_cast<std::FILE*>(context);
    // The callback cannot report failure. A short write sets the file's error flag, which
    // writeGreyPng tests after encoding.
    if (size > 0) std::fwrite(data, 1, static_cast<std::size_t>(size), file);
}

}  // namespace

std::string imageFileName(const std::string& sensorId, unsigned sequence,
                          std::chrono::system_clock::time_point when) {
    std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    long milliseconds = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count() % 1000);
    // Stays as it is when localtime returns null, so the name keeps its layout.
    char stamp[32] = "00000000-000000";
    // Only the main thread names files, so localtime's shared buffer is safe.
    if (const std::tm* local = std::localtime(&seconds))
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", local);
    char name[96];
    // Sequence 7 with the preset stamp and 5 ms gives "-0007-00000000-000000-005.png"; a sequence
    // above 9999 takes more digits.
    std::snprintf(name, sizeof name, "-%04u-%s-%03ld.png", sequence, stamp, milliseconds);
    return fileSafe(sensorId) + name;
}

bool writeGreyPng(const std::string& path, int width, int height, const std::vector<unsigned char>& pixels,
                  std::string& error) {
    // The cast makes the product a size_t, so large dimensions do not overflow int. A 320 x 480
    // image must have exactly 153600 bytes.
    if (width <= 0 || height <= 0 || pixels.size() != static_cast<std::size_t>(width) * height) {
        error = "no pixels to save";
        return false;
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = "cannot create " + path;
        return false;
    }
    int encoded = stbi_write_png_to_func(appendToFile, file, width, height, 1, pixels.data(), width);
    bool written = std::ferror(file) == 0;
    // Closing flushes the last buffered bytes and can fail by itself. It runs even after an
    // encoding error, so the file is closed before it is removed.
    bool closed = std::fclose(file) == 0;
    if (!encoded || !written || !closed) {
        std::remove(path.c_str());
        error = "cannot write " + path;
        return false;
    }
    return true;
}

// An empty vector counts as all zero.
bool isAllZero(const std::vector<unsigned char>& pixels) {
    return std::all_of(pixels.begin(), pixels.end(), [](unsigned char p) { return p == 0; });
}
