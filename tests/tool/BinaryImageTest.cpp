// The header reader on the libraries this build made, whole and cut short:
// a cut file yields fewer names, never a name the file lacks, and never a
// read past the copy it is given (each copy is exactly its own size).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "tools/BinaryImage.h"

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
                  {reinterpret_cast<const unsigned char*>("\x7f" "ELF"), 4}};
    for (const auto& input : inputs) {
        const BinaryImage image = parseBinaryImage(input.bytes, input.size);
        EXPECT_EQ(image.format, BinaryFormat::Unknown);
        EXPECT_FALSE(image.library);
        EXPECT_FALSE(image.problem.empty());
        EXPECT_NE(describeImage(image).find("not a library"), std::string::npos);
    }
}

}  // namespace
