#include "tools/files/WholeFile.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/diagnostics.h"

namespace {

bool writeBytes(const std::string& path, const void* data, std::size_t size, std::string& error) {
    std::string reason;
    if (platformWriteWholeFile(path, data, size, reason)) return true;
    error = "cannot write " + path + ": " + reason;
    return false;
}

}  // namespace

bool writeWholeFile(const std::string& path, const std::vector<unsigned char>& bytes, std::string& error) {
    return writeBytes(path, bytes.data(), bytes.size(), error);
}

bool writeWholeFile(const std::string& path, const std::string& text, std::string& error) {
    return writeBytes(path, text.data(), text.size(), error);
}

std::string sizeText(std::uint64_t bytes) {
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= (1u << 10) && bytes % (1u << 10) == 0) return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

std::string inputFileProblem(const std::string& path, std::uint64_t limit) {
    std::error_code failed;
    const std::filesystem::path file = platformFileSystemPath(path);
    const std::filesystem::file_status status = std::filesystem::status(file, failed);
    if (status.type() == std::filesystem::file_type::not_found)
        return "cannot open it: " + (failed ? failed.message() : std::string("it does not exist"));
    if (failed) return "cannot open it: " + failed.message();
    if (status.type() != std::filesystem::file_type::regular) return "it is not a regular file";
    const std::uintmax_t size = std::filesystem::file_size(file, failed);
    if (failed) return "cannot open it: " + failed.message();
    if (size > limit) return "it is larger than " + sizeText(limit);
    return std::string();
}

bool readWholeFile(const std::string& path, std::vector<unsigned char>& bytes, std::string& error,
                   std::uint64_t limit) {
    bytes.clear();
    error = inputFileProblem(path, limit);
    if (!error.empty()) return false;
    errno = 0;
    std::ifstream file(platformFileSystemPath(path), std::ios::binary);
    if (!file) {
        error = "cannot open it" + (errno ? ": " + std::generic_category().message(errno) : std::string());
        return false;
    }
    // Read to the end rather than to the size told: a file that grows
    // meanwhile is still held to the cap.
    char chunk[65536];
    while (file) {
        file.read(chunk, sizeof chunk);
        const std::size_t got = static_cast<std::size_t>(file.gcount());
        if (bytes.size() + got > limit) {
            error = "it is larger than " + sizeText(limit);
            return false;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    if (file.bad()) {
        error = "cannot read it";
        return false;
    }
    return true;
}
