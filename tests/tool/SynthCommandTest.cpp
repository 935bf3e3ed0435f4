// zocap synth end to end: the test set it writes, named and listed as its
// help says, and the same bytes on every run and every platform.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "ToolRun.h"

namespace {

std::string folderFor(const std::string& name) { return std::string(ZOCAP_TEST_OUTPUT_ROOT) + "/synth-" + name; }

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// FNV-1a over the manifest, the README and every file the manifest lists.
uint64_t digestOf(const std::string& folder) {
    uint64_t h = 0xCBF29CE484222325ull;
    auto add = [&](const std::string& bytes) {
        for (unsigned char c : bytes) h = (h ^ c) * 0x100000001B3ull;
    };
    const std::string manifest = readAll(folder + "/manifest.csv");
    add(manifest);
    add(readAll(folder + "/README.txt"));
    const std::vector<std::string> rows = lines(manifest);
    for (size_t i = 1; i < rows.size(); ++i) add(readAll(folder + "/" + rows[i].substr(0, rows[i].find(','))));
    return h;
}

ToolRun synth(const std::string& name, std::vector<std::string> more = {}) {
    std::vector<std::string> arguments = {"synth",
                                          "--fingers",
                                          "3",
                                          "--impressions",
                                          "2",
                                          "--first-finger",
                                          "18446744073709551614",
                                          "--format",
                                          "png,wsq,iso,an2k",
                                          "--out",
                                          nativePath(folderFor(name))};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return runTool(arguments, folderFor(name) + ".log");
}

TEST(ToolSynth, WritesEveryImpressionInEachFormatWithManifestAndReadme) {
    ToolRun run = synth("listed");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::vector<std::string> rows = lines(readAll(folderFor("listed") + "/manifest.csv"));
    ASSERT_EQ(rows.size(), 1u + 3 * 2 * 4);
    EXPECT_EQ(rows[0], "file,finger,impression,class,quality");
    // The identities wrap past 2^64 - 1.
    EXPECT_EQ(rows[1].substr(0, rows[1].find(',', rows[1].find(',') + 1)),
              "finger-18446744073709551614-impression-0.png,18446744073709551614");
    EXPECT_EQ(rows[24].substr(0, rows[24].find(',')), "finger-0-impression-1.an2");
    for (size_t i = 1; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i]);
        const std::string file = rows[i].substr(0, rows[i].find(','));
        EXPECT_FALSE(readAll(folderFor("listed") + "/" + file).empty());
        const int quality = std::stoi(rows[i].substr(rows[i].rfind(',') + 1));
        EXPECT_GE(quality, 40);
        EXPECT_LE(quality, 100);
    }
    EXPECT_NE(readAll(folderFor("listed") + "/README.txt").find("Synthetic fingerprints"), std::string::npos);
    EXPECT_NE(run.output.find("synth: 6 of 6 impressions"), std::string::npos) << run.output;
}

TEST(ToolSynth, WritesTheSameBytesOnEveryRunAndPlatform) {
    ASSERT_EQ(synth("first").exitCode, 0);
    ASSERT_EQ(synth("second").exitCode, 0);
    EXPECT_EQ(digestOf(folderFor("first")), digestOf(folderFor("second")));
    // The Linux and both Windows builds must all arrive at this.
    EXPECT_EQ(digestOf(folderFor("first")), 0xd31dc39b3cb3693cull);
}

TEST(ToolSynth, RefusesARunWithoutItsCounts) {
    ToolRun run =
        runTool({"synth", "--fingers", "2", "--out", nativePath(folderFor("refused"))}, folderFor("refused") + ".log");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.output.find("synth needs --impressions"), std::string::npos) << run.output;
    ToolRun zero = runTool({"synth", "--fingers", "0", "--impressions", "1", "--out", nativePath(folderFor("zero"))},
                           folderFor("zero") + ".log");
    EXPECT_EQ(zero.exitCode, 2);
    EXPECT_NE(zero.output.find("--fingers needs a whole number from 1 to 1000000"), std::string::npos) << zero.output;
}

}  // namespace
