// The header reader on the libraries this build made, whole and cut short:
// a cut file yields fewer names, never a name the file lacks, and never a
// read past the copy it is given (each copy is exactly its own size).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "tools/doctor/BinaryImage.h"

namespace {

std::vector<unsigned char> readFile(const char* path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

BinaryImage parsePrefix(const std::vector<unsigned char>& bytes, size_t length) {
    std::vector<unsigned char> copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
    return parseBinaryImage(copy.empty() ? nullptr : copy.data(), copy.size());
}

TEST(BinaryImage, ReadsTheMachineAndExportsOfThePluginAndTheEmulator) {
    const BinaryImage plugin = inspectBinaryFile(ZOCAP_TEST_PLUGIN);
    const BinaryImage emulator = inspectBinaryFile(ZOCAP_TEST_SCANNER_LIBRARY);
    for (const BinaryImage* image : {&plugin, &emulator}) {
        EXPECT_TRUE(image->format == BinaryFormat::Elf || image->format == BinaryFormat::Pe);
        EXPECT_TRUE(image->library);
        EXPECT_TRUE(image->exportsRead);
        EXPECT_EQ(image->bits, static_cast<int>(8 * sizeof(void*)));
    }
    EXPECT_TRUE(plugin.sameArchitecture(emulator));
    EXPECT_EQ(std::set<std::string>(plugin.exports.begin(), plugin.exports.end()),
              (std::set<std::string>{"getSensorInfoList", "getCapPlugins", "getCapPluginsEx"}));
    EXPECT_TRUE(emulator.hasExport("ftrScanOpenDevice"));
    EXPECT_TRUE(emulator.hasExport("ftrScanGetLastError"));
    EXPECT_FALSE(emulator.hasExport("getCapPlugins"));
}

TEST(BinaryImage, FilesCutShortGiveNoNameTheWholeFileLacks) {
    for (const char* path : {ZOCAP_TEST_PLUGIN, ZOCAP_TEST_SCANNER_LIBRARY}) {
        SCOPED_TRACE(path);
        const std::vector<unsigned char> bytes = readFile(path);
        ASSERT_GT(bytes.size(), 4096u);
        const BinaryImage whole = parseBinaryImage(bytes.data(), bytes.size());
        const std::set<std::string> names(whole.exports.begin(), whole.exports.end());
        // Every length through the headers, then steps through the rest.
        for (size_t length = 0; length < bytes.size(); length += length < 4096 ? 1 : 509) {
            const BinaryImage cut = parsePrefix(bytes, length);
            for (const std::string& name : cut.exports) {
                ASSERT_EQ(names.count(name), 1u) << name << " at " << length;
            }
            if (length < 4) {
                EXPECT_EQ(cut.format, BinaryFormat::Unknown);
            }
        }
    }
}

TEST(BinaryImage, TextAndEmptyInputAreNotLibraries) {
    const std::string text = "MZ but nothing else";
    const struct {
        const unsigned char* bytes;
        size_t size;
    } inputs[] = {{nullptr, 0},
                  {reinterpret_cast<const unsigned char*>(text.data()), text.size()},
                  {reinterpret_cast<const unsigned char*>("\x7f"
                                                          "ELF"),
                   4}};
    for (const auto& input : inputs) {
        const BinaryImage image = parseBinaryImage(input.bytes, input.size);
        EXPECT_EQ(image.format, BinaryFormat::Unknown);
        EXPECT_FALSE(image.library);
        EXPECT_FALSE(image.problem.empty());
        EXPECT_NE(describeImage(image).find("not a library"), std::string::npos);
    }
}

void putLittleEndian(std::vector<unsigned char>& bytes, size_t at, uint64_t value, int width) {
    for (int i = 0; i < width; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<unsigned char>(value >> (8 * i));
}

// A 64-bit ELF library whose symbol table of 24 bytes holds one symbol,
// "real", with the given entry size; the 24 bytes before the table look like
// a symbol named "planted".
std::vector<unsigned char> elfWithSymbolEntrySize(uint64_t entrySize) {
    std::vector<unsigned char> bytes(128 + 3 * 64, 0);
    const unsigned char magic[] = {0x7f, 'E', 'L', 'F', 2, 1};
    std::copy(std::begin(magic), std::end(magic), bytes.begin());
    putLittleEndian(bytes, 16, 3, 2);      // a shared object
    putLittleEndian(bytes, 18, 62, 2);     // x86-64
    putLittleEndian(bytes, 0x28, 128, 8);  // section headers
    putLittleEndian(bytes, 0x3A, 64, 2);
    putLittleEndian(bytes, 0x3C, 3, 2);
    const auto symbol = [&](size_t at, uint64_t name) {
        putLittleEndian(bytes, at, name, 4);
        bytes[at + 4] = 0x12;  // global function
        putLittleEndian(bytes, at + 6, 1, 2);
    };
    symbol(64, 1);  // before the table
    symbol(88, 9);  // the table's one entry
    const char names[] = "\0planted\0real";
    std::copy(std::begin(names), std::end(names), bytes.begin() + 112);
    const size_t symbols = 128 + 64, strings = 128 + 128;
    putLittleEndian(bytes, symbols + 4, 11, 4);
    putLittleEndian(bytes, symbols + 24, 88, 8);
    putLittleEndian(bytes, symbols + 32, 24, 8);
    putLittleEndian(bytes, symbols + 40, 2, 4);
    putLittleEndian(bytes, symbols + 56, entrySize, 8);
    putLittleEndian(bytes, strings + 4, 3, 4);
    putLittleEndian(bytes, strings + 24, 112, 8);
    putLittleEndian(bytes, strings + 32, sizeof names, 8);
    return bytes;
}

// An entry size near 2^64 steps back before the table if added to a
// position; one larger than the table leaves no whole entry in it.
TEST(BinaryImage, SymbolsAreReadFromInsideTheTableWhateverItsEntrySize) {
    const struct {
        uint64_t entrySize;
        std::vector<std::string> exports;
    } cases[] = {{24, {"real"}}, {0, {"real"}}, {~uint64_t{0} - 23, {}}, {48, {}}};
    for (const auto& tableCase : cases) {
        const std::vector<unsigned char> bytes = elfWithSymbolEntrySize(tableCase.entrySize);
        const BinaryImage image = parseBinaryImage(bytes.data(), bytes.size());
        EXPECT_EQ(image.format, BinaryFormat::Elf);
        EXPECT_EQ(image.exports, tableCase.exports) << "entry size " << tableCase.entrySize;
    }
}

}  // namespace
