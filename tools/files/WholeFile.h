// Files the tool reads and writes whole. A write never leaves a part of a
// file behind, nor loses what the target held before; a read takes only a
// regular file, and only up to a cap, so that a FIFO, a device or a folder
// given by mistake (or malice) is refused by name instead of blocking the
// tool or exhausting its memory.
#ifndef TOOLS_WHOLEFILE_H
#define TOOLS_WHOLEFILE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The largest file the tool reads: no finger image, record, trace log or
// scenario comes near it.
const std::uint64_t kLargestInputFile = std::uint64_t(256) << 20;

// The whole file, replacing any before only once complete; false with
// "cannot write <path>: <the system's reason>", and then the target is as it
// was.
bool writeWholeFile(const std::string& path, const std::vector<unsigned char>& bytes, std::string& error);
bool writeWholeFile(const std::string& path, const std::string& text, std::string& error);

// Empty when the path names a regular file (after symbolic links) of at
// most `limit` bytes; otherwise why not, without opening it: "it is not a
// regular file", "it is larger than 256 MiB", "cannot open it: No such file or directory".
std::string inputFileProblem(const std::string& path, std::uint64_t limit = kLargestInputFile);

// The file's bytes after inputFileProblem's checks; false with the reason
// (as inputFileProblem words it, or "cannot read it: <system's reason>").
bool readWholeFile(const std::string& path, std::vector<unsigned char>& bytes, std::string& error,
                   std::uint64_t limit = kLargestInputFile);

// "256 MiB", "64 KiB", "100 bytes".
std::string sizeText(std::uint64_t bytes);

#endif
