// zocap run end to end on the emulator, as a newcomer runs it: its exit
// status, the timeline it prints and the PNG files it leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <stb_image.h>

#include "ToolRun.h"

namespace {

// The scenario file touches.scenario attaches these two scanners in turn.
const char* const kFirstSerial = "12345678ABC";
const char* const kFirstSensorId = "Futr12345678";
const char* const kSecondSerial = "99887766";
const char* const kSecondSensorId = "Futr99887766";
const char* const kFirstVersion = "FIRMWARE=1.2&HARDWARE=3.4.5&DEVICE=FS88";
const int kWidth = 256;
const int kHeight = 360;

std::string outputDirectory(const std::string& name) {
    std::filesystem::path directory = std::filesystem::path(ZOCAP_TEST_OUTPUT_ROOT) / name;
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory);
    return directory.string();
}

ToolRun run(const std::string& name, std::vector<std::string> arguments) {
    std::string directory = outputDirectory(name);
    return runTool(arguments, directory + "/output.txt");
}

std::vector<std::string> withLibraries(std::vector<std::string> arguments) {
    arguments.insert(arguments.end(), {"--plugin", nativePath(ZOCAP_TEST_PLUGIN), "--scanner-lib",
                                       nativePath(ZOCAP_TEST_SCANNER_LIBRARY)});
    return arguments;
}

bool contains(const ToolRun& run, const std::string& text) { return run.output.find(text) != std::string::npos; }

struct SavedImage {
    std::string sensorId;
    int width = 0;
    int height = 0;
    bool reportedFake = false;
    std::string captureInfo;
    std::string path;
};

// What the printed lines say, in order: event codes, "image" or "fake" for
// a saved image (a run of fake-finger images as one), "wait" and "place"
// for the prompts.
struct Timeline {
    std::vector<std::string> steps;
    std::vector<std::string> pluggedIds;
    std::vector<std::string> pluggedLines;
    std::vector<SavedImage> images;
};

Timeline readTimeline(const ToolRun& run) {
    static const std::regex event(R"(^\[ *\d+\.\d{3}\] (\S+) event (\d+) .*$)");
    static const std::regex image(
        R"(^\[ *\d+\.\d{3}\] (\S+) image \d+ (\d+)x(\d+) (fingerprint|fake finger \(all zero\)), capture info (.*), saved (.+)$)");
    Timeline timeline;
    for (const std::string& line : run.lines) {
        std::smatch match;
        if (std::regex_match(line, match, event)) {
            timeline.steps.push_back(match[2]);
            if (match[2] == "21") {
                timeline.pluggedIds.push_back(match[1]);
                timeline.pluggedLines.push_back(line);
            }
        } else if (std::regex_match(line, match, image)) {
            SavedImage saved{match[1], std::stoi(match[2]), std::stoi(match[3]), match[4] != "fingerprint",
                             match[5], match[6]};
            std::string step = saved.reportedFake ? "fake" : "image";
            if (!(saved.reportedFake && !timeline.steps.empty() && timeline.steps.back() == "fake"))
                timeline.steps.push_back(step);
            timeline.images.push_back(saved);
        } else if (line == "waiting for a scanner") {
            timeline.steps.push_back("wait");
        } else if (line.rfind("place a finger on ", 0) == 0) {
            timeline.steps.push_back("place");
        }
    }
    return timeline;
}

struct DecodedPng {
    bool decoded = false;
    int width = 0;
    int height = 0;
    int channels = 0;
    bool allZero = true;
};

DecodedPng decodePng(const std::string& path) {
    DecodedPng png;
    unsigned char* pixels = stbi_load(path.c_str(), &png.width, &png.height, &png.channels, 0);
    if (!pixels) return png;
    png.decoded = true;
    std::size_t size = static_cast<std::size_t>(png.width) * png.height * png.channels;
    png.allZero = std::all_of(pixels, pixels + size, [](unsigned char p) { return p == 0; });
    stbi_image_free(pixels);
    return png;
}

std::string joined(const std::vector<std::string>& steps) {
    std::string text;
    for (const std::string& step : steps) text += (text.empty() ? "" : " ") + step;
    return text;
}

}  // namespace

// The scenario: a touch, a fake finger, a touch, unplug, another scanner, a
// touch. Four touches end the capture at the image of the last one.
TEST(ToolWithScenario, CapturesTouchesThroughFakeFingerAndReplug) {
    ToolRun tool = run("capture", withLibraries({"capture", "--touches", "4", "--timeout", "60", "--out",
                                                 nativePath(std::string(ZOCAP_TEST_OUTPUT_ROOT) + "/capture")}));
    ASSERT_EQ(tool.exitCode, 0) << tool.output;
    Timeline timeline = readTimeline(tool);
    EXPECT_EQ(joined(timeline.steps),
              "wait 21 place 11 image 10 place fake 11 image 10 place 20 wait 21 place 11 image")
        << tool.output;

    ASSERT_EQ(timeline.pluggedIds.size(), 2u) << tool.output;
    EXPECT_EQ(timeline.pluggedIds[0], kFirstSensorId);
    EXPECT_EQ(timeline.pluggedIds[1], kSecondSensorId);
    EXPECT_NE(timeline.pluggedLines[0].find(std::string("serial ") + kFirstSerial + ", version " + kFirstVersion),
              std::string::npos)
        << timeline.pluggedLines[0];
    EXPECT_NE(timeline.pluggedLines[1].find(std::string("serial ") + kSecondSerial), std::string::npos)
        << timeline.pluggedLines[1];

    ASSERT_GE(timeline.images.size(), 4u) << tool.output;
    for (const SavedImage& image : timeline.images) {
        SCOPED_TRACE(image.path);
        EXPECT_EQ(image.width, kWidth);
        EXPECT_EQ(image.height, kHeight);
        EXPECT_EQ(std::filesystem::path(image.path).filename().string().rfind(image.sensorId + "-", 0), 0u);
        DecodedPng png = decodePng(image.path);
        ASSERT_TRUE(png.decoded) << stbi_failure_reason();
        EXPECT_EQ(png.width, image.width);
        EXPECT_EQ(png.height, image.height);
        EXPECT_EQ(png.channels, 1);
        EXPECT_EQ(png.allZero, image.reportedFake);
        EXPECT_EQ(image.captureInfo.rfind(image.reportedFake ? "FAKE_FINGER_DETECTED=" : "SPOOF_SCORE=", 0), 0u)
            << image.captureInfo;
    }
    EXPECT_EQ(timeline.images.back().sensorId, kSecondSensorId);
}

// No --plugin and no --scanner-lib: the plug-in next to the tool, and the
// scanner library by the usual search.
TEST(ToolWithScenario, InfoListsTheInformationStringsWithDefaultPaths) {
    ToolRun tool = run("info", {"info", "--timeout", "30"});
    ASSERT_EQ(tool.exitCode, 0) << tool.output;
    EXPECT_TRUE(contains(tool, "vendor 0x1491 product 0x0020 flag 0\n  vendor 0x1491 product 0x0088 flag 0\n"))
        << tool.output;
    for (const std::string& entry :
         {std::string("id prefix      Futr"), std::string("sensor id      ") + kFirstSensorId,
          std::string("serial number  ") + kFirstSerial, std::string("version        ") + kFirstVersion,
          std::string("capture info   (empty)")})
        EXPECT_NE(std::find(tool.lines.begin(), tool.lines.end(), "  " + entry), tool.lines.end()) << entry;
    EXPECT_TRUE(contains(tool, std::string("zocap ") + ZOCAP_TEST_TOOL_VERSION + "\nplug-in " +
                                   ZOCAP_TEST_PLUGIN_VERSION + ": "))
        << tool.output;
}

struct FailingRun {
    const char* name;
    std::vector<std::string> arguments;
    bool withLibraries;
    int exitCode;
    const char* message;
};

TEST(ToolWithScenario, AnswersEachFailureWithItsExitStatusAndMessage) {
    const std::string missing = nativePath(std::string(ZOCAP_TEST_OUTPUT_ROOT) + "/no-such-dir/library");
    const std::vector<FailingRun> cases = {
        {"missing-plugin", {"wait", "--plugin", missing}, false, 1, "cannot load the plug-in"},
        {"version-of-missing-plugin", {"--version", "--plugin", missing}, false, 1, "cannot load the plug-in"},
        {"missing-scanner-library", {"wait", "--scanner-lib", missing}, false, 1,
         "cannot load the scanner library"},
        {"not-a-plugin", {"wait", "--plugin", nativePath(ZOCAP_TEST_SCANNER_LIBRARY)}, false, 1,
         "is not a capture plug-in"},
        {"bad-parameter", {"capture", "--params", "LFD=1&LFD_LEVEL=5"}, true, 1,
         "answered CAP_ERR_INVALID_ARGUMENT (-14)"},
        {"bad-count", {"capture", "--touches", "two"}, false, 2, "--touches needs a whole number"},
        {"unknown-option", {"--frobnicate"}, false, 2, "unknown option '--frobnicate'"},
    };
    for (const FailingRun& failing : cases) {
        SCOPED_TRACE(failing.name);
        ToolRun tool = run(failing.name, failing.withLibraries ? withLibraries(failing.arguments) : failing.arguments);
        EXPECT_EQ(tool.exitCode, failing.exitCode) << tool.output;
        EXPECT_TRUE(contains(tool, failing.message)) << tool.output;
        EXPECT_FALSE(contains(tool, "saved ")) << tool.output;
    }
}

TEST(ToolWithScenario, AppliesAnAcceptedParameterStringBeforeReportingReady) {
    ToolRun tool = run("good-parameter", withLibraries({"wait", "--params", "LFD=0&LED_GREEN=10", "--timeout", "30"}));
    ASSERT_EQ(tool.exitCode, 0) << tool.output;
    std::vector<std::string>::const_iterator applied = std::find(
        tool.lines.begin(), tool.lines.end(), std::string("parameters applied to ") + kFirstSensorId + ": LFD=0&LED_GREEN=10");
    ASSERT_NE(applied, tool.lines.end()) << tool.output;
    ASSERT_NE(applied + 1, tool.lines.end());
    EXPECT_EQ(*(applied + 1), std::string("scanner ") + kFirstSensorId + " is ready");
}

// Run with the emulator on the search path but no scenario: no scanner
// ever appears.
TEST(ToolWithoutScanner, WaitGivesUpAtTheTimeoutWithStatusThree) {
    ToolRun tool = run("timeout", {"wait", "--timeout", "1"});
    EXPECT_EQ(tool.exitCode, 3) << tool.output;
    EXPECT_TRUE(contains(tool, "waiting for a scanner\ntimed out: no scanner was plugged within 1 s\nfinalized\n"))
        << tool.output;
}

// Run with no scanner library anywhere on the search path.
// The versions come from the files alone: no scanner library is needed.
TEST(ToolWithoutScannerLibrary, VersionNamesTheToolAndThePluginItWouldLoad) {
    ToolRun tool = run("version", {"--version"});
    EXPECT_EQ(tool.exitCode, 0) << tool.output;
    ASSERT_EQ(tool.lines.size(), 2u) << tool.output;
    EXPECT_EQ(tool.lines[0], std::string("zocap ") + ZOCAP_TEST_TOOL_VERSION);
    EXPECT_EQ(tool.lines[1].rfind(std::string("plug-in ") + ZOCAP_TEST_PLUGIN_VERSION + ": ", 0), 0u) << tool.lines[1];
}

TEST(ToolWithoutScannerLibrary, SaysTheScannerLibraryCouldNotBeLoaded) {
    ToolRun tool = run("no-library", {"wait", "--timeout", "10"});
    EXPECT_EQ(tool.exitCode, 1) << tool.output;
    EXPECT_TRUE(contains(tool, "could not load the scanner library ftrScanAPI.dll (CAP_ERR_LIBRARY)"))
        << tool.output;
}
