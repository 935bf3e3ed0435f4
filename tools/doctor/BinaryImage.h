// What a file's own headers say it is: an ELF or PE image, for which machine,
// whether it is a library, and the names it exports. The file is untrusted:
// every read is bounded by its size, and a damaged header ends the reading.
#ifndef TOOLS_BINARYIMAGE_H
#define TOOLS_BINARYIMAGE_H

#include <cstdint>
#include <string>
#include <vector>

enum class BinaryFormat { Missing, Unreadable, Unknown, Elf, Pe };

struct BinaryImage {
    BinaryFormat format = BinaryFormat::Missing;
    // ELF: e_machine; PE: the COFF machine type.
    uint16_t machine = 0;
    int bits = 0;
    // An ELF shared object, or a PE image marked as a DLL.
    bool library = false;
    // False when the export table could not be found or read.
    bool exportsRead = false;
    std::vector<std::string> exports;
    // Why the headers could not be read, when they could not.
    std::string problem;

    bool hasExport(const std::string& name) const;
    // Same format, machine and word size: one can load the other.
    bool sameArchitecture(const BinaryImage& other) const;
};

// Reads an image from memory; size is all there is.
BinaryImage parseBinaryImage(const unsigned char* bytes, size_t size);
// Reads the file (at most kMaxImageFileSize bytes of it) and parses it.
BinaryImage inspectBinaryFile(const std::string& path);
const size_t kMaxImageFileSize = 256u << 20;

// "ELF 64-bit x86-64 shared object", "PE32 x86 DLL", "not an ELF or PE file".
std::string describeImage(const BinaryImage& image);
// "ELF 64-bit x86-64", "PE32 x86".
std::string describeArchitecture(const BinaryImage& image);
// "x86-64", "x86", "ARM64", or the number.
std::string architectureName(const BinaryImage& image);

#endif
