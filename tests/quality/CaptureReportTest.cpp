// The capture report's page on its own: the outcome line for sessions of
// every kind, a long session's size, images of one touch together, the
// page whole after every step, and nothing the scanner says becoming markup.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "support/FreshFolder.h"
#include "Degradations.h"
#include "tools/files/CaptureReport.h"

namespace {

std::string freshDirectory(const std::string& name) { return freshFolder(ZOCAP_TEST_OUTPUT_ROOT, name).string(); }

std::string pageOf(const std::string& directory) {
    std::ifstream file(std::filesystem::path(directory) / CaptureReport::fileName(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

GreyImage printImage(uint64_t seed, const emu::TouchConditions& conditions = emu::TouchConditions()) {
    return GreyImage{kPrintWidth, kPrintHeight, 500, 500, drawPrint(seed, conditions)};
}

GreyImage fakeImage() {
    return GreyImage{kPrintWidth, kPrintHeight, 500, 500,
                     std::vector<unsigned char>(static_cast<size_t>(kPrintWidth) * kPrintHeight, 0)};
}

ReportImage entry(unsigned number, unsigned touch, const std::string& sensor) {
    ReportImage i;
    i.number = number;
    i.touch = touch;
    i.time = std::to_string(number) + ".000 s";
    i.wallClock = "2027-01-04 08:00:00.000";
    i.sensorId = sensor;
    i.captureInfo = "SPOOF_SCORE=42";
    i.quality = 80;
    i.files = {sensor + "-" + std::to_string(number) + ".png"};
    return i;
}

struct Step {
    enum Kind { Sensor, Print, PoorKept, PoorTurnedAway, Fake } kind;
    std::string sensor;
    unsigned touch;
};

std::string outcomeOf(const std::vector<Step>& steps) {
    CaptureReport report(freshDirectory("outcome"), "test", 40);
    unsigned number = 0;
    for (const Step& s : steps) {
        if (s.kind == Step::Sensor) {
            report.addSensor(ReportSensor{"0.001 s", s.sensor, "SERIAL", "1.0"});
            continue;
        }
        ReportImage i = entry(++number, s.touch, s.sensor);
        i.fakeFinger = s.kind == Step::Fake;
        i.poor = s.kind == Step::PoorKept || s.kind == Step::PoorTurnedAway;
        i.turnedAway = s.kind == Step::PoorTurnedAway;
        report.addImage(i, i.fakeFinger ? fakeImage() : GreyImage());
    }
    return report.outcome();
}

TEST(CaptureReportPage, OutcomeLineCountsPrintsScannersAndWhatWasTurnedAway) {
    using S = Step;
    struct Case {
        std::vector<Step> steps;
        const char* outcome;
    };
    const Case cases[] = {
        {{}, "No prints: no scanner was plugged in."},
        {{{S::Sensor, "A", 0}}, "No prints: no finger was placed on the scanner."},
        {{{S::Sensor, "A", 0}, {S::Sensor, "B", 0}}, "No prints: no finger was placed on any of the 2 scanners."},
        {{{S::Sensor, "A", 0}, {S::Fake, "A", 1}, {S::Fake, "A", 1}}, "No prints kept: 1 fake finger turned away."},
        {{{S::Sensor, "A", 0}, {S::Print, "A", 1}}, "1 print of 1 scanner"},
        {{{S::Sensor, "A", 0}, {S::Print, "A", 1}, {S::PoorKept, "A", 2}}, "2 prints of 1 scanner (1 poor)"},
        {{{S::Sensor, "A", 0},
          {S::Print, "A", 1},
          {S::Print, "A", 2},
          {S::Fake, "A", 3},
          {S::Fake, "A", 3},
          {S::Fake, "A", 3},
          {S::Print, "A", 4},
          {S::Sensor, "B", 0},
          {S::Print, "B", 5},
          {S::Print, "B", 6},
          {S::Print, "B", 7}},
         "6 prints of 2 scanners, 1 fake finger turned away"},
        {{{S::Sensor, "A", 0}, {S::PoorTurnedAway, "A", 1}, {S::Print, "A", 2}, {S::Fake, "A", 3}, {S::Fake, "A", 4}},
         "1 print of 1 scanner, 1 poor print and 2 fake fingers turned away"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.outcome, outcomeOf(c.steps));
}

// The page is written as it grows: whole and readable after every step,
// with the outcome, the date and the settings once the session ends.
TEST(CaptureReportPage, GrowsAsTheSessionGoesAndEndsWithItsOutcome) {
    const std::string directory = freshDirectory("grows");
    CaptureReport report(directory, "zocap test", 40);
    std::string error;
    ASSERT_TRUE(report.start(std::chrono::system_clock::now(), {{"Touches", "3"}, {"Folder", directory}}, error))
        << error;
    std::string page = pageOf(directory);
    EXPECT_NE(std::string::npos, page.find("Started")) << "the date";
    EXPECT_NE(std::string::npos, page.find("Touches</div><div>3</div>")) << "the settings";
    EXPECT_NE(std::string::npos, page.find("still running"));
    report.addSensor(ReportSensor{"0.001 s", "FutrA", "S1", "1.0"});
    report.addImage(entry(1, 1, "FutrA"), printImage(3));
    const size_t afterOne = pageOf(directory).size();
    EXPECT_EQ(1u, count(pageOf(directory), "<img class=\"thumb\""));
    report.addTimelineLine("[   1.000] FutrA event 10 finger removed");
    EXPECT_GT(pageOf(directory).size(), afterOne) << "appended, not held back";
    EXPECT_EQ(0u, count(pageOf(directory), "class=\"top outcome\""));
    ASSERT_TRUE(report.finish(std::chrono::system_clock::now(), "done", error)) << error;
    page = pageOf(directory);
    EXPECT_NE(std::string::npos, page.find("<p class=\"top outcome\">1 print of 1 scanner</p>"));
    EXPECT_NE(std::string::npos, page.find(".running{display:none}"));
    EXPECT_NE(std::string::npos, page.find(": done.</p>"));
    EXPECT_EQ(page.size() - 15, page.rfind("</body></html>\n"));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(directory) / "index.html.partial"));
}

// A fake finger's image comes at every pass while it lies there: one
// picture for the touch, its other images listed under it.
TEST(CaptureReportPage, ImagesOfOneTouchShareOnePicture) {
    const std::string directory = freshDirectory("grouped");
    CaptureReport report(directory, "zocap test", 40);
    std::string error;
    ASSERT_TRUE(report.start(std::chrono::system_clock::now(), {}, error)) << error;
    report.addImage(entry(1, 1, "FutrA"), printImage(3));
    for (unsigned n = 2; n <= 5; ++n) {
        ReportImage fake = entry(n, 2, "FutrA");
        fake.fakeFinger = true;
        report.addImage(fake, fakeImage());
    }
    report.addImage(entry(6, 3, "FutrA"), printImage(5));
    ASSERT_TRUE(report.finish(std::chrono::system_clock::now(), "done", error)) << error;
    const std::string page = pageOf(directory);
    EXPECT_EQ(3u, count(page, "<img class=\"thumb\""));
    EXPECT_EQ(3u, count(page, "prints row fake more"));
    for (unsigned n = 1; n <= 6; ++n) EXPECT_EQ(1u, count(page, "FutrA-" + std::to_string(n) + ".png\">")) << n;
}

// 150 prints, each with its timeline lines: the page stays under 2 MB.
TEST(CaptureReportPage, LongSessionStaysSmall) {
    const std::string directory = freshDirectory("long");
    CaptureReport report(directory, "zocap test", 40);
    std::string error;
    ASSERT_TRUE(report.start(std::chrono::system_clock::now(), {{"Touches", "150"}}, error)) << error;
    report.addSensor(ReportSensor{"0.001 s", "Futr12345678", "12345678ABC", "FIRMWARE=1.2"});
    for (unsigned n = 1; n <= 150; ++n) {
        emu::TouchConditions conditions;
        conditions.noise = static_cast<int>(n % 4) * 5;
        ReportImage i = entry(n, n, "Futr12345678");
        i.prompt = n % 3 ? "" : "press more firmly";
        report.addImage(i, printImage(seedNumber(static_cast<int>(n)), conditions));
        for (const char* event : {"event 11 finger placed",
                                  "image 1 320x480 fingerprint, quality 80, capture info "
                                  "SPOOF_SCORE=42, saved /a/long/folder/name/Futr12345678-0001-"
                                  "20270104-083412-227.png",
                                  "event 10 finger removed"})
            report.addTimelineLine("[   1.000] Futr12345678 " + std::string(event));
    }
    ASSERT_TRUE(report.finish(std::chrono::system_clock::now(), "done", error)) << error;
    const std::string page = pageOf(directory);
    EXPECT_EQ(150u, count(page, "<img class=\"thumb\""));
    EXPECT_LT(page.size(), 2u * 1000 * 1000) << "150 prints";
    std::cout << "150 prints: " << page.size() << " bytes\n";
}

TEST(CaptureReportPage, WhatTheScannerSaysStaysText) {
    const std::string directory = freshDirectory("escaped");
    CaptureReport report(directory, "zocap <i>test</i>", 40);
    std::string error;
    ASSERT_TRUE(report.start(std::chrono::system_clock::now(), {{"Parameters", "<script>x</script>"}}, error)) << error;
    report.addSensor(ReportSensor{"0.001 s", "Futr<b>", "<b>LAB</b>&1", "\"v\""});
    ReportImage i = entry(1, 1, "Futr<b>");
    i.captureInfo = "<img src=x>";
    report.addImage(i, printImage(3));
    report.addTimelineLine("[   1.000] Futr<b> event 11 finger placed");
    ASSERT_TRUE(report.finish(std::chrono::system_clock::now(), "done", error)) << error;
    const std::string page = pageOf(directory);
    for (const char* markup : {"<b>", "<i>", "<script>", "<img src=x>"})
        EXPECT_EQ(std::string::npos, page.find(markup)) << markup;
    EXPECT_NE(std::string::npos, page.find("&lt;b&gt;LAB&lt;/b&gt;&amp;1"));
    EXPECT_NE(std::string::npos, page.find("&lt;script&gt;x&lt;/script&gt;"));
}

TEST(CaptureReportPage, FolderThatCannotBeWrittenIsReported) {
    CaptureReport report((std::filesystem::path(ZOCAP_TEST_OUTPUT_ROOT) / "no such folder" / "deeper").string(),
                         "zocap test", 40);
    std::string error;
    EXPECT_FALSE(report.start(std::chrono::system_clock::now(), {}, error));
    EXPECT_NE(std::string::npos, error.find("cannot write")) << error;
}

}  // namespace
