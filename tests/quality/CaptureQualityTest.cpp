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

#include "support/FreshFolder.h"
#include "RankCorrelation.h"
#include "ToolRun.h"

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace {

std::string freshDirectory(const std::string& name) { return freshFolder(ZOCAP_TEST_OUTPUT_ROOT, name).string(); }

size_t countOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

std::string readText(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

ToolRun capture(const std::string& directory, const std::string& scenario, std::vector<std::string> options) {
    std::vector<std::string> arguments = {"capture",
                                          "--out",
                                          directory,
                                          "--plugin",
                                          nativePath(ZOCAP_TEST_PLUGIN),
                                          "--scanner-lib",
                                          nativePath(ZOCAP_TEST_SCANNER_LIBRARY)};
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
    std::string prompt;   // what the person was told to do, if anything
};

std::vector<ImageLine> imagesOf(const ToolRun& run) {
    static const std::regex image(
        R"(^\[ *\d+\.\d{3}\] \S+ image (\d+) \d+x\d+ (fingerprint|fake finger \(all zero\)), quality (\d+), capture info .*, saved (.+)$)");
    static const std::regex poor(R"(^\[ *\d+\.\d{3}\] \S+ image (\d+) (too poor: .*)$)");
    static const std::regex prompt(R"(^\[ *\d+\.\d{3}\] \S+ image (\d+): (.*)$)");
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
        } else if (std::regex_match(line, m, prompt) && !images.empty() && images.back().number == std::stoi(m[1])) {
            images.back().prompt = m[2];
        }
    }
    return images;
}

// The touches of the graded scenario, in order: "clean" or the damage's key,
// and the setting ("dryness=25"; empty for the clean print).
std::vector<std::pair<std::string, std::string>> gradedTouches() {
    std::istringstream lines(readText(ZOCAP_GRADED_SCENARIO));
    std::vector<std::pair<std::string, std::string>> touches;
    static const std::regex touch(R"(finger on finger=\d+ impression=\d+(?: ((\w+)=\S+))?)");
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_search(line, m, touch)) touches.emplace_back(m[2].matched ? m[2].str() : "clean", m[1].str());
    }
    return touches;
}

// The prompt the two strongest levels of each damage give.
const std::map<std::string, std::string> kRemedies = {
    {"dryness", "breathe on your finger"},  {"wetness", "dry your finger"},
    {"pressure", "press more firmly"},      {"area", "lift your finger and place it again"},
    {"rotation", "straighten your finger"}, {"offset", "centre your finger: move it "},
    {"blur", "hold your finger still"},     {"noise", "lift your finger and place it again"},
};

// Each series falls from the clean print as its damage grows (a turned or
// moved finger only as it leaves the frame, so two turns that leave as much
// may tie), and its strongest levels say what to do about it.
TEST(CaptureQuality, GradedSeriesIsOrderedAsItsDamageAndPromptsItsRemedy) {
    std::vector<std::pair<std::string, std::string>> touches = gradedTouches();
    ASSERT_EQ(33u, touches.size());
    std::string directory = freshDirectory("graded");
    ToolRun run = capture(directory, ZOCAP_GRADED_SCENARIO, {"--touches", "33", "--timeout", "120"});
    ASSERT_EQ(0, run.exitCode) << run.output;
    std::vector<ImageLine> images = imagesOf(run);
    ASSERT_EQ(touches.size(), images.size()) << run.output;
    EXPECT_EQ("", images[0].prompt) << "the clean print";
    // Each series: the clean print, then its four levels in the order played.
    std::map<std::string, std::vector<size_t>> series;
    for (size_t i = 1; i < touches.size(); ++i) series[touches[i].first].push_back(i);
    std::cout
        << "| damage | clean | level 1 | level 2 | level 3 | level 4 | rank correlation |\n|---|---|---|---|---|---|---|\n";
    for (const auto& entry : series) {
        const bool placement = entry.first == "rotation" || entry.first == "offset";
        std::vector<double> levels = {0}, figures = {static_cast<double>(images[0].quality)};
        std::ostringstream row;
        row << "| " << entry.first << " | " << images[0].quality;
        for (size_t i : entry.second) {
            levels.push_back(static_cast<double>(levels.size()));
            figures.push_back(images[i].quality);
            row << " | " << touches[i].second << ": " << images[i].quality;
            if (figures.size() > 3) {
                EXPECT_EQ(0u, images[i].prompt.rfind(kRemedies.at(entry.first), 0))
                    << touches[i].second << ": " << images[i].prompt;
            }
        }
        double rho = -spearman(levels, figures);
        row << " | " << std::fixed << std::setprecision(2) << rho << " |";
        std::cout << row.str() << "\n";
        // A placement costs only area, so two levels may differ by the
        // figure's rounding; a print already unusable (below 20) may lose
        // no more.
        for (size_t l = 1; l < figures.size(); ++l) {
            if (placement) EXPECT_LE(figures[l], figures[l - 1] + 1) << row.str();
            else if (figures[l - 1] < 20) EXPECT_LE(figures[l], figures[l - 1]) << row.str();
            else EXPECT_LT(figures[l], figures[l - 1]) << row.str();
        }
        EXPECT_LT(figures.back(), figures.front()) << row.str();
    }
    // The turned print is as sharp as the clean one: it loses only area.
    EXPECT_GE(images[series["rotation"].back()].quality, 60);
    // Faint but clean above wet and smeared.
    EXPECT_GT(images[series["pressure"][2]].quality, images[series["wetness"][2]].quality);
}

// A touch that slid scores low: with --min-quality it is turned away, the
// person told what to do and asked to touch again, and the touch not
// counted; so is a fake finger, whatever its figure.
TEST(CaptureQuality, MinQualityAsksForAnotherTouch) {
    std::string directory = freshDirectory("min-quality");
    ToolRun run =
        capture(directory, ZOCAP_POOR_TOUCH_SCENARIO,
                {"--touches", "2", "--timeout", "60", "--min-quality", "50", "--format", "iso,an2k", "--finger", "2"});
    ASSERT_EQ(0, run.exitCode) << run.output;
    std::vector<ImageLine> images = imagesOf(run);
    // The plug-in delivers a fake finger's image at every pass while it lies there.
    ASSERT_GE(images.size(), 4u) << run.output;
    EXPECT_GE(images.front().quality, 50);
    EXPECT_EQ("", images.front().tooPoor);
    EXPECT_LT(images[1].quality, 50);
    EXPECT_NE(std::string::npos, images[1].tooPoor.find("is below 50 (contrast ")) << images[1].tooPoor;
    EXPECT_NE(std::string::npos, images[1].tooPoor.find("); hold your finger still and touch again"))
        << images[1].tooPoor;
    for (size_t i = 2; i + 1 < images.size(); ++i) {
        EXPECT_TRUE(images[i].fake) << "image " << images[i].number;
        EXPECT_EQ(0, images[i].quality);
        EXPECT_EQ("", images[i].tooPoor) << "a fake finger is reported as such";
        EXPECT_EQ("use a real finger", images[i].prompt) << "image " << images[i].number;
        EXPECT_NE(std::string::npos, run.output.find(" image " + std::to_string(images[i].number) +
                                                     " fake finger: not counted; touch again with a real finger\n"))
            << run.output;
    }
    EXPECT_EQ("", images.front().prompt);
    EXPECT_FALSE(images.back().fake);
    EXPECT_GE(images.back().quality, 50);
    EXPECT_NE(std::string::npos,
              run.output.find("captured 2 touches (" + std::to_string(images.size()) + " images) in " + directory +
                              "; 2 touches turned away (1 too poor, 1 fake finger)\n"))
        << run.output;
    // The record's finger view header: the quality byte follows the
    // position, the count of views and the view number. The transaction's
    // Type-14 record has it in its quality metric, 14.024, written for a
    // finger that is named.
    const size_t kQualityByte = 32 + 4 + 3;
    for (const ImageLine& image : images) {
        const size_t comma = image.path.find(", ");
        ASSERT_NE(std::string::npos, comma) << image.path;
        std::string record = readText(image.path.substr(0, comma));
        ASSERT_GT(record.size(), kQualityByte) << image.path;
        EXPECT_EQ(image.quality, static_cast<unsigned char>(record[kQualityByte])) << image.path;
        std::string transaction = readText(image.path.substr(comma + 2));
        const size_t metric = transaction.find("14.024:");
        ASSERT_NE(std::string::npos, metric) << image.path;
        EXPECT_EQ(metric + 8, transaction.find("\x1f" + std::to_string(image.quality) +
                                                   "\x1f"
                                                   "0000\x1f",
                                               metric))
            << image.path;
    }
}

TEST(CaptureQuality, ReportListsEveryImageAndEscapesWhatTheScannerSays) {
    std::string directory = freshDirectory("report");
    ToolRun run =
        capture(directory, ZOCAP_POOR_TOUCH_SCENARIO, {"--touches", "2", "--timeout", "60", "--min-quality", "50"});
    ASSERT_EQ(0, run.exitCode) << run.output;
    std::vector<ImageLine> images = imagesOf(run);
    ASSERT_GE(images.size(), 4u) << run.output;
    std::string page = readText(std::filesystem::path(directory) / "index.html");
    ASSERT_FALSE(page.empty());
    size_t thumbnails = 0;
    for (size_t at = 0; (at = page.find("<img class=\"thumb\" src=\"data:image/png;base64,", at)) != std::string::npos;
         ++at)
        ++thumbnails;
    // One picture a touch: the fake finger's images, one at every pass
    // while it lay there, go under the first.
    EXPECT_EQ(4u, thumbnails);
    EXPECT_EQ(images.size() - 4, countOf(page, "prints row fake more"));
    for (const ImageLine& image : images) {
        std::string name = std::filesystem::path(image.path).filename().string();
        EXPECT_NE(std::string::npos, page.find("<a href=\"" + name + "\">")) << name;
        if (!image.fake) {
            EXPECT_NE(std::string::npos,
                      page.find("<span class=\"quality\">" + std::to_string(image.quality) + "</span>"));
        }
    }
    EXPECT_NE(std::string::npos, page.find("2 prints of 1 scanner, 1 poor print and 1 fake finger turned away"));
    EXPECT_NE(std::string::npos, page.find("Minimum quality</div><div>50, poorer touches made again"));
    EXPECT_NE(std::string::npos, page.find("</body></html>"));
    EXPECT_NE(std::string::npos, page.find("mark fake"));
    EXPECT_NE(std::string::npos, page.find("mark poor"));
    EXPECT_NE(std::string::npos, page.find("<span class=\"prompt\">hold your finger still</span>"));
    EXPECT_NE(std::string::npos, page.find("<span class=\"prompt\">use a real finger</span>"));
    EXPECT_NE(std::string::npos, page.find("SPOOF_SCORE="));
    EXPECT_NE(std::string::npos, page.find("&lt;b&gt;LAB&lt;/b&gt;&amp;1"));
    EXPECT_EQ(std::string::npos, page.find("<b>LAB")) << "the serial number became markup";
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(directory) / "index.html.partial"));
}

// A session without prints has a page too, that says why in a sentence.
TEST(CaptureQuality, ReportOfAnEmptySessionSaysWhy) {
    std::string directory = freshDirectory("empty");
    ToolRun run = capture(directory, ZOCAP_NO_SCANNER_SCENARIO, {"--timeout", "1"});
    ASSERT_EQ(3, run.exitCode) << run.output;
    std::string page = readText(std::filesystem::path(directory) / "index.html");
    EXPECT_NE(std::string::npos, page.find("<p class=\"top outcome\">No prints: no scanner was plugged in.</p>"))
        << page;
    EXPECT_NE(std::string::npos, page.find(": timed out.</p>"));
    EXPECT_EQ(std::string::npos, page.find("<h2 class=\"prints\">")) << "no empty table of prints";
}

}  // namespace
