#include "tools/doctor/BinaryImage.h"

#include <cstdio>
#include <fstream>

#include "platform/diagnostics.h"

namespace {

// Beyond these a file is not a library anyone ships; reading stops there.
const uint64_t kMaxNameLength = 4096;
const size_t kMaxExports = 65536;

// Bounded little- or big-endian reads: a read past the end fails.
class Bytes {
public:
    Bytes(const unsigned char* data, size_t size) : data_(data), size_(size) {}

    bool has(uint64_t offset, uint64_t length) const { return offset <= size_ && length <= size_ - offset; }
    bool read(uint64_t offset, int width, uint64_t& out) const {
        if (!has(offset, static_cast<uint64_t>(width))) return false;
        out = 0;
        for (int i = 0; i < width; ++i) {
            const int shift = bigEndian_ ? 8 * (width - 1 - i) : 8 * i;
            out |= static_cast<uint64_t>(data_[offset + static_cast<uint64_t>(i)]) << shift;
        }
        return true;
    }
    // A zero-terminated name that ends within the data and within maxLength.
    bool readName(uint64_t offset, std::string& out, uint64_t maxLength = kMaxNameLength) const {
        if (offset >= size_) return false;
        if (maxLength > kMaxNameLength) maxLength = kMaxNameLength;
        const uint64_t limit = offset + maxLength < size_ ? offset + maxLength : size_;
        for (uint64_t end = offset; end < limit; ++end) {
            if (data_[end] == 0) {
                out.assign(reinterpret_cast<const char*>(data_ + offset), static_cast<size_t>(end - offset));
                return true;
            }
        }
        return false;
    }
    void setBigEndian(bool big) { bigEndian_ = big; }
    size_t size() const { return size_; }

private:
    const unsigned char* data_;
    size_t size_;
    bool bigEndian_ = false;
};

// ---- ELF ----

struct ElfLayout {
    bool wide;  // ELFCLASS64
    uint64_t word() const { return wide ? 8 : 4; }
};

struct ElfSection {
    uint64_t type = 0, offset = 0, size = 0, link = 0, entrySize = 0;
};

bool readElfSection(const Bytes& bytes, const ElfLayout& layout, uint64_t at, ElfSection& section) {
    if (layout.wide)
        return bytes.read(at + 4, 4, section.type) && bytes.read(at + 24, 8, section.offset) &&
               bytes.read(at + 32, 8, section.size) && bytes.read(at + 40, 4, section.link) &&
               bytes.read(at + 56, 8, section.entrySize);
    return bytes.read(at + 4, 4, section.type) && bytes.read(at + 16, 4, section.offset) &&
           bytes.read(at + 20, 4, section.size) && bytes.read(at + 24, 4, section.link) &&
           bytes.read(at + 36, 4, section.entrySize);
}

// Defined symbols of global or weak binding and default or protected
// visibility: what a dynamic look-up by name finds.
void readElfSymbols(const Bytes& bytes, const ElfLayout& layout, const ElfSection& symbols, const ElfSection& names,
                    BinaryImage& image) {
    const uint64_t entrySize = layout.wide ? 24 : 16;
    if (symbols.entrySize != 0 && symbols.entrySize < entrySize) return;
    const uint64_t stride = symbols.entrySize ? symbols.entrySize : entrySize;
    if (!bytes.has(symbols.offset, symbols.size) || !bytes.has(names.offset, names.size)) return;
    // Counted, not stepped to an end: a stride near 2^64 would wrap the
    // position back into the file before the table.
    const uint64_t count = symbols.size / stride;
    for (uint64_t index = 0; index < count && image.exports.size() < kMaxExports; ++index) {
        const uint64_t at = symbols.offset + index * stride;
        uint64_t name = 0, info = 0, other = 0, section = 0;
        const uint64_t infoAt = layout.wide ? 4 : 12;
        if (!bytes.read(at, 4, name) || !bytes.read(at + infoAt, 1, info) || !bytes.read(at + infoAt + 1, 1, other) ||
            !bytes.read(at + infoAt + 2, 2, section))
            return;
        const uint64_t binding = info >> 4, visibility = other & 3;
        if (section == 0 || (binding != 1 && binding != 2 && binding != 10) || (visibility != 0 && visibility != 3))
            continue;
        std::string text;
        if (name < names.size && bytes.readName(names.offset + name, text, names.size - name) && !text.empty())
            image.exports.push_back(text);
    }
    image.exportsRead = true;
}

void parseElf(Bytes& bytes, BinaryImage& image) {
    uint64_t elfClass = 0, data = 0;
    bytes.read(4, 1, elfClass);
    bytes.read(5, 1, data);
    if ((elfClass != 1 && elfClass != 2) || (data != 1 && data != 2)) {
        image.problem = "an ELF header of unknown class or byte order";
        return;
    }
    bytes.setBigEndian(data == 2);
    const ElfLayout layout{elfClass == 2};
    image.bits = layout.wide ? 64 : 32;
    uint64_t type = 0, machine = 0, sectionsAt = 0, sectionSize = 0, sectionCount = 0;
    const bool headerRead =
        layout.wide ? bytes.read(16, 2, type) && bytes.read(18, 2, machine) && bytes.read(0x28, 8, sectionsAt) &&
                          bytes.read(0x3A, 2, sectionSize) && bytes.read(0x3C, 2, sectionCount)
                    : bytes.read(16, 2, type) && bytes.read(18, 2, machine) && bytes.read(0x20, 4, sectionsAt) &&
                          bytes.read(0x2E, 2, sectionSize) && bytes.read(0x30, 2, sectionCount);
    if (!headerRead) {
        image.problem = "a truncated ELF header";
        return;
    }
    image.format = BinaryFormat::Elf;
    image.machine = static_cast<uint16_t>(machine);
    image.library = type == 3;
    const uint64_t minimum = layout.wide ? 64 : 40;
    if (sectionCount == 0 || sectionSize < minimum || !bytes.has(sectionsAt, sectionCount * sectionSize)) return;
    for (uint64_t i = 0; i < sectionCount; ++i) {
        ElfSection symbols;
        if (!readElfSection(bytes, layout, sectionsAt + i * sectionSize, symbols) || symbols.type != 11) continue;
        ElfSection names;
        if (symbols.link >= sectionCount ||
            !readElfSection(bytes, layout, sectionsAt + symbols.link * sectionSize, names))
            return;
        readElfSymbols(bytes, layout, symbols, names, image);
        return;
    }
}

// ---- PE ----

struct PeSection {
    uint64_t virtualAddress = 0, virtualSize = 0, rawSize = 0, rawOffset = 0;
};

bool rvaToOffset(const std::vector<PeSection>& sections, uint64_t rva, uint64_t& offset) {
    for (const PeSection& section : sections) {
        const uint64_t extent = section.virtualSize > section.rawSize ? section.virtualSize : section.rawSize;
        if (rva >= section.virtualAddress && rva < section.virtualAddress + extent) {
            const uint64_t within = rva - section.virtualAddress;
            if (within >= section.rawSize) return false;
            offset = section.rawOffset + within;
            return true;
        }
    }
    return false;
}

void readPeExports(const Bytes& bytes, const std::vector<PeSection>& sections, uint64_t directoryRva,
                   BinaryImage& image) {
    uint64_t directory = 0;
    if (directoryRva == 0) {
        image.exportsRead = true;  // no export table: nothing exported
        return;
    }
    uint64_t nameCount = 0, namesRva = 0, names = 0;
    if (!rvaToOffset(sections, directoryRva, directory) || !bytes.read(directory + 24, 4, nameCount) ||
        !bytes.read(directory + 32, 4, namesRva))
        return;
    if (nameCount == 0) {
        image.exportsRead = true;
        return;
    }
    if (!rvaToOffset(sections, namesRva, names) || !bytes.has(names, nameCount * 4)) return;
    for (uint64_t i = 0; i < nameCount && image.exports.size() < kMaxExports; ++i) {
        uint64_t nameRva = 0, at = 0;
        std::string text;
        if (bytes.read(names + i * 4, 4, nameRva) && rvaToOffset(sections, nameRva, at) && bytes.readName(at, text))
            image.exports.push_back(text);
    }
    image.exportsRead = true;
}

void parsePe(const Bytes& bytes, BinaryImage& image) {
    uint64_t header = 0, signature = 0;
    if (!bytes.read(0x3C, 4, header) || !bytes.read(header, 4, signature) || signature != 0x00004550) {
        image.problem = "a DOS header without a PE image";
        return;
    }
    uint64_t machine = 0, sectionCount = 0, optionalSize = 0, characteristics = 0, magic = 0;
    const uint64_t optional = header + 24;
    if (!bytes.read(header + 4, 2, machine) || !bytes.read(header + 6, 2, sectionCount) ||
        !bytes.read(header + 20, 2, optionalSize) || !bytes.read(header + 22, 2, characteristics) ||
        !bytes.read(optional, 2, magic) || (magic != 0x10b && magic != 0x20b)) {
        image.problem = "a truncated or unknown PE header";
        return;
    }
    image.format = BinaryFormat::Pe;
    image.machine = static_cast<uint16_t>(machine);
    image.bits = magic == 0x20b ? 64 : 32;
    image.library = (characteristics & 0x2000) != 0;
    const uint64_t directoriesAt = optional + (magic == 0x20b ? 112 : 96);
    uint64_t directoryCount = 0, exportRva = 0;
    if (!bytes.read(optional + (magic == 0x20b ? 108 : 92), 4, directoryCount)) return;
    if (directoryCount >= 1 &&
        (directoriesAt + 8 > optional + optionalSize || !bytes.read(directoriesAt, 4, exportRva)))
        return;
    std::vector<PeSection> sections;
    const uint64_t table = optional + optionalSize;
    if (!bytes.has(table, sectionCount * 40)) return;
    for (uint64_t i = 0; i < sectionCount; ++i) {
        PeSection section;
        const uint64_t at = table + i * 40;
        bytes.read(at + 8, 4, section.virtualSize);
        bytes.read(at + 12, 4, section.virtualAddress);
        bytes.read(at + 16, 4, section.rawSize);
        bytes.read(at + 20, 4, section.rawOffset);
        sections.push_back(section);
    }
    readPeExports(bytes, sections, directoryCount >= 1 ? exportRva : 0, image);
}

}  // namespace

bool BinaryImage::hasExport(const std::string& name) const {
    for (const std::string& each : exports)
        if (each == name) return true;
    return false;
}

bool BinaryImage::sameArchitecture(const BinaryImage& other) const {
    return format == other.format && machine == other.machine && bits == other.bits;
}

BinaryImage parseBinaryImage(const unsigned char* data, size_t size) {
    BinaryImage image;
    image.format = BinaryFormat::Unknown;
    Bytes bytes(data, size);
    uint64_t magic = 0;
    if (bytes.read(0, 4, magic) && magic == 0x464C457F) parseElf(bytes, image);
    else if (bytes.read(0, 2, magic) && magic == 0x5A4D) parsePe(bytes, image);
    else image.problem = "neither an ELF nor a PE file";
    return image;
}

BinaryImage inspectBinaryFile(const std::string& path) {
    BinaryImage image;
    std::ifstream file(platformFileSystemPath(path), std::ios::binary);
    if (!file) {
        image.problem = "no such file, or it cannot be read";
        return image;
    }
    std::vector<unsigned char> bytes;
    char chunk[65536];
    while (file && bytes.size() <= kMaxImageFileSize) {
        file.read(chunk, sizeof chunk);
        bytes.insert(bytes.end(), chunk, chunk + file.gcount());
    }
    if (file.bad() || bytes.size() > kMaxImageFileSize) {
        image.format = BinaryFormat::Unreadable;
        image.problem = file.bad() ? "a read error" : "larger than any library the tool inspects";
        return image;
    }
    return parseBinaryImage(bytes.data(), bytes.size());
}

std::string architectureName(const BinaryImage& image) {
    const bool elf = image.format == BinaryFormat::Elf;
    const uint16_t m = image.machine;
    if ((elf && m == 62) || (!elf && m == 0x8664)) return "x86-64";
    if ((elf && m == 3) || (!elf && m == 0x14c)) return "x86";
    if ((elf && m == 183) || (!elf && m == 0xAA64)) return "ARM64";
    if ((elf && m == 40) || (!elf && m == 0x1c4)) return "ARM";
    char text[32];
    std::snprintf(text, sizeof text, "machine 0x%04x", static_cast<unsigned>(m));
    return text;
}

std::string describeArchitecture(const BinaryImage& image) {
    if (image.format == BinaryFormat::Elf)
        return "ELF " + std::to_string(image.bits) + "-bit " + architectureName(image);
    if (image.format == BinaryFormat::Pe)
        return std::string(image.bits == 64 ? "PE32+ " : "PE32 ") + architectureName(image);
    return describeImage(image);
}

std::string describeImage(const BinaryImage& image) {
    switch (image.format) {
        case BinaryFormat::Missing: return "missing";
        case BinaryFormat::Unreadable:
        case BinaryFormat::Unknown: return "not a library (" + image.problem + ")";
        case BinaryFormat::Elf:
            return describeArchitecture(image) +
                   (image.library ? " shared object" : " file that is not a shared object");
        case BinaryFormat::Pe:
            return describeArchitecture(image) + (image.library ? " DLL" : " image that is not a DLL");
    }
    return "?";
}
