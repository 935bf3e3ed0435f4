// zocap capture end to end on the emulator's prints of known condition: the
// figure in the timeline orders a graded series as its damage, --min-quality
// turns a poor touch away and says why, the ISO record carries the figure,
// and the folder's index.html shows it all, in a real browser.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <stb_image.h>

#include "RankCorrelation.h"
#include "ToolRun.h"

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace {

std::string freshDirectory(const std::string& name) {
    std::filesystem::path directory = std::filesystem::path(ZOCAP_TEST_OUTPUT_ROOT) / name;
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory);
    return directory.string();
}

std::string readText(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

ToolRun capture(const std::string& directory, const std::string& scenario, std::vector<std::string> options) {
    std::vector<std::string> arguments = {"capture", "--out", directory, "--plugin", nativePath(ZOCAP_TEST_PLUGIN),
                                          "--scanner-lib", nativePath(ZOCAP_TEST_SCANNER_LIBRARY)};
    arguments.insert(arguments.end(), options.begin(), options.end());
#if defined(_WIN32)
    _putenv_s("ZOCAP_EMULATOR_SCENARIO", scenario.c_str());
#else
    setenv("ZOCAP_EMULATOR_SCENARIO", scenario.c_str(), 1);
#endif
    return runTool(arguments, directory + "/output.txt");
}

struct ImageLine {
    int number = 0;
    bool fake = false;
    int quality = -1;
    std::string path;
    std::string tooPoor;  // what the line that turned it away said, if one did
};

std::vector<ImageLine> imagesOf(const ToolRun& run) {
    static const std::regex image(
        R"(^\[ *\d+\.\d{3}\] \S+ image (\d+) \d+x\d+ (fingerprint|fake finger \(all zero\)), quality (\d+), capture info .*, saved (.+)$)");
    static const std::regex poor(R"(^\[ *\d+\.\d{3}\] \S+ image (\d+) (too poor: .*)$)");
    std::vector<ImageLine> images;
    for (const std::string& line : run.lines) {
        std::smatch m;
        if (std::regex_match(line, m, image)) {
            ImageLine i;
            i.number = std::stoi(m[1]);
            i.fake = m[2] != "fingerprint";
            i.quality = std::stoi(m[3]);
            i.path = m[4];
            images.push_back(i);
        } else if (std::regex_match(line, m, poor) && !images.empty() && images.back().number == std::stoi(m[1])) {
            images.back().tooPoor = m[2];
        }
    }
    return images;
}

// The touches of the graded scenario, in order: "clean" or the damage's key,
// and the setting ("dryness=25"; empty for the clean print).
std::vector<std::pair<std::string, std::string>> gradedTouches() {
    std::istringstream lines(readText(ZOCAP_GRADED_SCENARIO));
    std::vector<std::pair<std::string, std::string>> touches;
    static const std::regex touch(R"(finger on seed=\d+(?: ((\w+)=\S+))?)");
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_search(line, m, touch)) touches.emplace_back(m[2].matched ? m[2].str() : "clean", m[1].str());
    }
    return touches;
}

TEST(CaptureQuality, GradedSeriesIsOrderedAsItsDamage) {
    std::vector<std::pair<std::string, std::string>> touches = gradedTouches();
    ASSERT_EQ(33u, touches.size());
    std::string directory = freshDirectory("graded");
    ToolRun run = capture(directory, ZOCAP_GRADED_SCENARIO, {"--touches", "33", "--timeout", "120"});
    ASSERT_EQ(0, run.exitCode) << run.output;
    std::vector<ImageLine> images = imagesOf(run);
    ASSERT_EQ(touches.size(), images.size()) << run.output;
    // Each series: the clean print, then its four levels in the order played.
    std::map<std::string, std::vector<size_t>> series;
    for (size_t i = 1; i < touches.size(); ++i) series[touches[i].first].push_back(i);
    std::cout << "| damage | clean | level 1 | level 2 | level 3 | level 4 | rank correlation |\n|---|---|---|---|---|---|---|\n";
    for (const auto& entry : series) {
        std::vector<double> levels = {0}, figures = {static_cast<double>(images[0].quality)};
        std::ostringstream row;
        row << "| " << entry.first << " | " << images[0].quality;
        for (size_t i : entry.second) {
            levels.push_back(static_cast<double>(levels.size()));
            figures.push_back(images[i].quality);
            row << " | " << touches[i].second << ": " << images[i].quality;
        }
        // The figure against the damage: perfectly reversed order is -1.
        double rho = -spearman(levels, figures);
        row << " | " << std::fixed << std::setprecision(2) << rho << " |";
        std::cout << row.str() << "\n";
        EXPECT_GE(rho, 0.9) << row.str();
    }
}

// A light touch scores low: with --min-quality it is turned away, the
// person asked to touch again, and the touch not counted; so is a fake
// finger, whatever its figure.
TEST(CaptureQuality, MinQualityAsksForAnotherTouch) {
    std::string directory = freshDirectory("min-quality");
    ToolRun run = capture(directory, ZOCAP_POOR_TOUCH_SCENARIO,
                          {"--touches", "2", "--timeout", "60", "--min-quality", "50", "--format", "iso"});
    ASSERT_EQ(0, run.exitCode) << run.output;
    std::vector<ImageLine> images = imagesOf(run);
    // The plug-in delivers a fake finger's image at every pass while it lies there.
    ASSERT_GE(images.size(), 4u) << run.output;
    EXPECT_GE(images.front().quality, 50);
    EXPECT_EQ("", images.front().tooPoor);
    EXPECT_LT(images[1].quality, 50);
    EXPECT_NE(std::string::npos, images[1].tooPoor.find("is below 50 (contrast ")) << images[1].tooPoor;
    EXPECT_NE(std::string::npos, images[1].tooPoor.find("touch again")) << images[1].tooPoor;
    for (size_t i = 2; i + 1 < images.size(); ++i) {
        EXPECT_TRUE(images[i].fake) << "image " << images[i].number;
        EXPECT_EQ(0, images[i].quality);
        EXPECT_EQ("", images[i].tooPoor) << "a fake finger is reported as such";
        EXPECT_NE(std::string::npos, run.output.find(" image " + std::to_string(images[i].number) +
                                                     " fake finger: not counted; touch again with a real finger\n"))
            << run.output;
    }
    EXPECT_FALSE(images.back().fake);
    EXPECT_GE(images.back().quality, 50);
    EXPECT_NE(std::string::npos, run.output.find("captured 2 touches (" + std::to_string(images.size()) + " images) in " +
                                                 directory + "; 2 touches turned away (1 too poor, 1 fake finger)\n"))
        << run.output;
    // The record's finger view header: the quality byte follows the
    // position, the count of views and the view number.
    const size_t kQualityByte = 32 + 4 + 3;
    for (const ImageLine& image : images) {
        std::string record = readText(image.path);
        ASSERT_GT(record.size(), kQualityByte) << image.path;
        EXPECT_EQ(image.quality, static_cast<unsigned char>(record[kQualityByte])) << image.path;
    }
}

TEST(CaptureQuality, ReportListsEveryImageAndEscapesWhatTheScannerSays) {
    std::string directory = freshDirectory("report");
    ToolRun run = capture(directory, ZOCAP_POOR_TOUCH_SCENARIO, {"--touches", "2", "--timeout", "60", "--min-quality", "50"});
    ASSERT_EQ(0, run.exitCode) << run.output;
    std::vector<ImageLine> images = imagesOf(run);
    ASSERT_GE(images.size(), 4u) << run.output;
    std::string page = readText(std::filesystem::path(directory) / "index.html");
    ASSERT_FALSE(page.empty());
    size_t thumbnails = 0;
    for (size_t at = 0; (at = page.find("<img class=\"thumb\" src=\"data:image/png;base64,", at)) != std::string::npos; ++at)
        ++thumbnails;
    EXPECT_EQ(images.size(), thumbnails);
    for (const ImageLine& image : images) {
        std::string name = std::filesystem::path(image.path).filename().string();
        EXPECT_NE(std::string::npos, page.find("<a href=\"" + name + "\">")) << name;
        EXPECT_NE(std::string::npos, page.find("<span class=\"quality\">" + std::to_string(image.quality) + "</span>"));
    }
    EXPECT_NE(std::string::npos, page.find("mark fake"));
    EXPECT_NE(std::string::npos, page.find("mark poor"));
    EXPECT_NE(std::string::npos, page.find("SPOOF_SCORE="));
    EXPECT_NE(std::string::npos, page.find("&lt;b&gt;LAB&lt;/b&gt;&amp;1"));
    EXPECT_EQ(std::string::npos, page.find("<b>LAB")) << "the serial number became markup";
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(directory) / "index.html.partial"));
}

}  // namespace
