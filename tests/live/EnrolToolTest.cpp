// zocap enroll in the terminal on the emulator's enrol.scenario: each finger
// asked for by name, a faint print and a fake finger turned away with what
// to do, and one transaction holding every print with its finger and quality.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "support/FreshFolder.h"
#include "ToolRun.h"
#include "imaging/records/AnsiNistTransaction.h"

namespace {

std::vector<unsigned char> fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The lines that hold each text, in the order given; -1 for one not printed.
std::vector<long> linesOf(const ToolRun& run, const std::vector<std::string>& texts) {
    std::vector<long> at;
    for (const std::string& text : texts) {
        long found = -1;
        for (std::size_t i = 0; i < run.lines.size() && found < 0; ++i)
            if (run.lines[i].find(text) != std::string::npos) found = static_cast<long>(i);
        at.push_back(found);
    }
    return at;
}

TEST(EnrolTool, AsksForEachFingerTurnsAwayFakesAndPoorPrintsAndWritesOneTransaction) {
    const std::filesystem::path folder = freshFolder(ZOCAP_TEST_OUTPUT_ROOT, "enroll");
    ToolRun run = runTool({"enroll", "--fingers", "right-index,left-thumb", "--prints", "2", "--min-quality", "40",
                           "--format", "png,an2k", "--timeout", "60", "--out", nativePath(folder.string()), "--plugin",
                           ZOCAP_TEST_PLUGIN, "--scanner-lib", ZOCAP_TEST_SCANNER_LIBRARY},
                          nativePath((folder / "output.txt").string()));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::vector<std::string> steps = {
        "place your right index on the scanner (print 1 of 2)",
        "image 1 right index: print 1 of 2 taken, quality ",
        "place your right index again (print 2 of 2)",
        " is below 40; dry your finger; lift your finger and try again",
        "image 3 right index: print 2 of 2 taken, quality ",
        "place your left thumb on the scanner (print 1 of 2)",
        "not taken: a fake finger; use a real finger",
        "left thumb: print 1 of 2 taken, quality ",
        "place your left thumb again (print 2 of 2)",
        "left thumb: print 2 of 2 taken, quality ",
        "enrolment done: 2 fingers, 4 prints, all in one transaction saved as ",
    };
    const std::vector<long> at = linesOf(run, steps);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_GE(at[i], 0) << "not printed: " << steps[i] << "\n" << run.output;
        if (i > 0) {
            EXPECT_GT(at[i], at[i - 1]) << "out of order: " << steps[i] << "\n" << run.output;
        }
    }
    // The fake finger's touch is judged once, not at each of its images.
    EXPECT_EQ(std::count_if(run.lines.begin(), run.lines.end(),
                            [](const std::string& line) {
                                return line.find("not taken: a fake") != std::string::npos;
                            }),
              1)
        << run.output;

    std::vector<int> printedQuality;
    const std::regex taken("print [12] of 2 taken, quality ([0-9]+)");
    for (const std::string& line : run.lines) {
        std::smatch match;
        if (std::regex_search(line, match, taken)) printedQuality.push_back(std::stoi(match[1]));
    }
    ASSERT_EQ(printedQuality.size(), 4u) << run.output;

    std::vector<std::filesystem::path> transactions;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().rfind("enrolment-", 0) == 0) transactions.push_back(entry.path());
    ASSERT_EQ(transactions.size(), 1u);
    EXPECT_EQ(transactions[0].extension(), ".an2");
    AnsiNistFile transaction;
    std::string error;
    ASSERT_TRUE(readAnsiNist(fileBytes(transactions[0]), transaction, error)) << error;
    ASSERT_EQ(transaction.images.size(), 4u);
    const int positions[] = {2, 2, 6, 6};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(transaction.images[i].idc, static_cast<int>(i) + 1);
        EXPECT_EQ(transaction.images[i].fingerPositions, std::vector<int>{positions[i]}) << i;
        EXPECT_EQ(transaction.images[i].quality, printedQuality[i]) << i;
        EXPECT_GE(transaction.images[i].quality, 40) << i;
        EXPECT_EQ(transaction.images[i].width, 320);
    }

    // Each image's own file, saved as capture saves it, names the finger
    // asked for when it was taken, turned away or not.
    int an2Files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("FutrENROL001-", 0) != 0 || entry.path().extension() != ".an2") continue;
        ++an2Files;
        AnsiNistFile single;
        ASSERT_TRUE(readAnsiNist(fileBytes(entry.path()), single, error)) << name << ": " << error;
        ASSERT_EQ(single.images.size(), 1u);
        const int number = std::stoi(name.substr(13, 4));
        EXPECT_EQ(single.images[0].fingerPositions, std::vector<int>{number <= 3 ? 2 : 6}) << name;
    }
    EXPECT_GE(an2Files, 6);
    std::filesystem::remove_all(folder);
}

}  // namespace
