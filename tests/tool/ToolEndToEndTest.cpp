// zocap run end to end on the emulator, as a newcomer runs it: its exit
// status, the timeline it prints and the PNG files it leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <stb_image.h>

#include "support/FreshFolder.h"
#include "ImageFileReaders.h"
#include "ToolRun.h"

namespace {

// The scenario file touches.scenario attaches these two scanners in turn.
const char* const kFirstSerial = "12345678ABC";
// In both pairs the sensor ID is "Futr" followed by the first eight characters of the serial
// number: 12345678ABC gives Futr12345678, while 99887766 is already eight long and appears whole.
const char* const kFirstSensorId = "Futr12345678";
const char* const kSecondSerial = "99887766";
const char* const kSecondSensorId = "Futr99887766";
const char* const kFirstVersion = "FIRMWARE=1.2&HARDWARE=3.4.5&DEVICE=FS88";
// Checked twice for each saved image: against the size the tool prints and against the size stored
// in the file.
const int kWidth = 256;
const int kHeight = 360;
// 500 pixels per inch, as PNG records it.
const uint32_t kPixelsPerMetre = 19685;

// Why the system refused to load a file, as its loader words it.
#if defined(_WIN32)
const char* const kMissingFileReason = "(error 126)";
const char* const kNotALibraryReason = "(error 193)";
#else
const char* const kMissingFileReason = "No such file or directory";
// Expected when a file exists but the loader rejects its contents, as happens when the scenario
// text file is given as a library.
const char* const kNotALibraryReason = "invalid ELF header";
#endif

std::string outputDirectory(const std::string& name) { return freshFolder(ZOCAP_TEST_OUTPUT_ROOT, name).string(); }

// The directory is emptied before the tool starts, and output.txt lands in it. A test that passes
// --out must name the same directory here, as "capture" and "iso" do, or its images from an
// earlier run would survive.
ToolRun run(const std::string& name, std::vector<std::string> arguments) {
    std::string directory = outputDirectory(name);
    return runTool(arguments, directory + "/output.txt");
}

// Takes its list by value, so the caller's arguments stay as they were and can be used again.
// Tests that leave this out make the tool find the plug-in and the scanner library by itself.
std::vector<std::string> withLibraries(std::vector<std::string> arguments) {
    arguments.insert(arguments.end(), {"--plugin", nativePath(ZOCAP_TEST_PLUGIN), "--scanner-lib",
                                       nativePath(ZOCAP_TEST_SCANNER_LIBRARY)});
    return arguments;
}

// Searches the output as one text, so an expected string may span several lines. It can use plain
// \n on every platform because runTool drops the carriage returns.
bool contains(const ToolRun& run, const std::string& text) { return run.output.find(text) != std::string::npos; }

// One "image" line taken apart. readTimeline fills it by position in a braced list, so the order
// of the fields must match the order of the values there.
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
    // Grows together with pluggedLines: the same index in both belongs to the same plug event.
    std::vector<std::string> pluggedIds;
    std::vector<std::string> pluggedLines;
    // Holds every image line, including the fake-finger ones that steps folds into one, so it can
    // be longer than the number of "image" and "fake" steps.
    std::vector<SavedImage> images;
};

Timeline readTimeline(const ToolRun& run) {
    static const std::regex event(R"(^\[ *\d+\.\d{3}\] (\S+) event (\d+) .*$)");
    static const std::regex image(
        R"(^\[ *\d+\.\d{3}\] (\S+) image \d+ (\d+)x(\d+) (fingerprint|fake finger \(all zero\)), quality \d+, capture info (.*), saved (.+)$)");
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
            SavedImage saved{match[1], std::stoi(match[2]), std::stoi(match[3]), match[4] != "fingerprint", match[5],
                             match[6]};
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

// The other fields mean something only when decoded is true; allZero in particular starts out
// true.
struct DecodedPng {
    bool decoded = false;
    int width = 0;
    int height = 0;
    int channels = 0;
    bool allZero = true;
};

// Returns with decoded still false when the file cannot be read as a PNG. The caller can then ask
// stbi_failure_reason for the cause.
DecodedPng decodePng(const std::string& path) {
    DecodedPng png;
    // The final 0 asks for the channels the file really has. Any other count would make the
    // library convert the pixels, and the buffer would no longer match the size computed from
    // png.channels.
    unsigned char* pixels = stbi_load(path.c_str(), &png.width, &png.height, &png.channels, 0);
    if (!pixels) return png;
    png.decoded = true;
    // The cast comes first so that the whole product is computed as std::size_t. A 256x360 image
    // with one channel gives 92160 bytes.
    std::size_t size = static_cast<std::size_t>(png.width) * png.height * png.channels;
    png.allZero = std::all_of(pixels, pixels + size, [](unsigned char p) { return p == 0; });
    stbi_image_free(pixels);
    return png;
}

// Puts single spaces between the steps, so a whole timeline is compared as one string and a
// mismatch prints both sequences in full.
std::string joined(const std::vector<std::string>& steps) {
    std::string text;
    for (const std::string& step : steps) text += (text.empty() ? "" : " ") + step;
    return text;
}

}  // namespace

// The scenario: a touch, a fake finger, a touch, unplug, another scanner, a
// touch. Four touches end the capture at the image of the last one.
TEST(ToolWithScenario, CapturesTouchesThroughFakeFingerAndReplug) {
    // The --out directory is the one run() empties for "capture", so the saved images and
    // output.txt end up side by side.
    ToolRun tool = run("capture", withLibraries({"capture", "--touches", "4", "--timeout", "60", "--out",
                                                 nativePath(std::string(ZOCAP_TEST_OUTPUT_ROOT) + "/capture")}));
    ASSERT_EQ(tool.exitCode, 0) << tool.output;
    Timeline timeline = readTimeline(tool);
    // Event 11 comes before the image of an ordinary touch and event 10 after it; the fake finger
    // shows neither. The fake counts as a touch: three "image" steps and one "fake" make the four
    // requested. The last image has no 10 after it because the capture ends there.
    EXPECT_EQ(joined(timeline.steps),
              "wait 21 place 11 image 10 place fake 11 image 10 place 20 wait 21 place 11 image")
        << tool.output;

    // Must stop the test on a mismatch, since both lists are indexed with 0 and 1 below.
    ASSERT_EQ(timeline.pluggedIds.size(), 2u) << tool.output;
    EXPECT_EQ(timeline.pluggedIds[0], kFirstSensorId);
    EXPECT_EQ(timeline.pluggedIds[1], kSecondSensorId);
    EXPECT_NE(timeline.pluggedLines[0].find(std::string("serial ") + kFirstSerial + ", version " + kFirstVersion),
              std::string::npos)
        << timeline.pluggedLines[0];
    EXPECT_NE(timeline.pluggedLines[1].find(std::string("serial ") + kSecondSerial), std::string::npos)
        << timeline.pluggedLines[1];

    // A lower bound, because one fake-finger touch may save several images.
    ASSERT_GE(timeline.images.size(), 4u) << tool.output;
    for (const SavedImage& image : timeline.images) {
        SCOPED_TRACE(image.path);
        EXPECT_EQ(image.width, kWidth);
        EXPECT_EQ(image.height, kHeight);
        // rfind with start position 0 can match only at the beginning, so this demands that the
        // file name start with the sensor ID and a hyphen.
        EXPECT_EQ(std::filesystem::path(image.path).filename().string().rfind(image.sensorId + "-", 0), 0u);
        DecodedPng png = decodePng(image.path);
        ASSERT_TRUE(png.decoded) << stbi_failure_reason();
        EXPECT_EQ(png.width, image.width);
        EXPECT_EQ(png.height, image.height);
        EXPECT_EQ(png.channels, 1);
        // Works in both directions: an image reported as fake must be entirely zero, and a real
        // fingerprint must have at least one other value.
        EXPECT_EQ(png.allZero, image.reportedFake);
        PngResolution resolution = readPngResolution(readWholeFile(image.path));
        EXPECT_TRUE(resolution.found) << resolution.problem;
        // 500 pixels per inch divided by 0.0254 metres per inch is 19685.04, which PNG stores as
        // the whole number 19685.
        EXPECT_EQ(resolution.xPixelsPerUnit, kPixelsPerMetre);
        EXPECT_EQ(resolution.yPixelsPerUnit, kPixelsPerMetre);
        EXPECT_EQ(resolution.unit, 1) << "the metre";
        EXPECT_EQ(image.captureInfo.rfind(image.reportedFake ? "FAKE_FINGER_DETECTED=" : "SPOOF_SCORE=", 0), 0u)
            << image.captureInfo;
    }
    // The capture outlives the unplugging, so its final image has to carry the ID of the second
    // scanner.
    EXPECT_EQ(timeline.images.back().sensorId, kSecondSensorId);
}

TEST(ToolWithScenario, SavesFingerImageRecordsWithTheirResolution) {
    const std::string directory = nativePath(std::string(ZOCAP_TEST_OUTPUT_ROOT) + "/iso");
    ToolRun tool =
        run("iso",
            withLibraries({"capture", "--format", "iso", "--touches", "2", "--timeout", "60", "--out", directory}));
    ASSERT_EQ(tool.exitCode, 0) << tool.output;
    Timeline timeline = readTimeline(tool);
    ASSERT_GE(timeline.images.size(), 2u) << tool.output;
    for (const SavedImage& image : timeline.images) {
        SCOPED_TRACE(image.path);
        EXPECT_EQ(std::filesystem::path(image.path).extension().string(), ".fir");
        FingerImageRecord record = readFingerImageRecord(readWholeFile(image.path));
        ASSERT_TRUE(record.valid) << record.problem;
        EXPECT_EQ(record.width, kWidth);
        EXPECT_EQ(record.height, kHeight);
        EXPECT_EQ(record.scaleUnits, 1) << "pixels per inch";
        for (int value :
             {record.xScanResolution, record.yScanResolution, record.xImageResolution, record.yImageResolution})
            EXPECT_EQ(value, 500);
        EXPECT_EQ(record.pixelDepth, 8);
        EXPECT_EQ(record.compression, 0);
        bool allZero = std::all_of(record.pixels.begin(), record.pixels.end(), [](unsigned char p) { return p == 0; });
        EXPECT_EQ(allZero, image.reportedFake);
    }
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
    EXPECT_TRUE(
        contains(tool, std::string("zocap ") + ZOCAP_TEST_VERSION + "\nplug-in " + ZOCAP_TEST_PLUGIN_VERSION + ": "))
        << tool.output;
}

// One failing command line. The name serves as the output directory too, so it must be unique
// among the rows and usable as a directory name; the message need only occur somewhere in the
// output.
struct FailingRun {
    const char* name;
    std::vector<std::string> arguments;
    // False for rows that name a bad library themselves or fail on an option; true for the
    // parameter rows, which need a working plug-in to judge the string.
    bool withLibraries;
    int exitCode;
    const char* message;
};

TEST(ToolWithScenario, AnswersEachFailureWithItsExitStatusAndMessage) {
    const std::string missing = nativePath(std::string(ZOCAP_TEST_OUTPUT_ROOT) + "/no-such-dir/library");
    const std::vector<FailingRun> cases = {
        {"missing-plugin", {"wait", "--plugin", missing}, false, 1, "cannot load the plug-in"},
        {"missing-scanner-library", {"wait", "--scanner-lib", missing}, false, 1, "cannot load the scanner library"},
        {"not-a-plugin",
         {"wait", "--plugin", nativePath(ZOCAP_TEST_SCANNER_LIBRARY)},
         false,
         1,
         "is not a capture plug-in"},
        // Checked by the plug-in's rules before anything waits: the first bad pair.
        {"out-of-range-parameter",
         {"capture", "--params", "LFD=1&LFD_LEVEL=5&LFD=9"},
         true,
         2,
         "zocap: --params: the pair 'LFD_LEVEL=5' is out of range: LFD_LEVEL takes 1 to 4\n"},
        {"parameter-without-value",
         {"wait", "--params", "LFD=1=2"},
         true,
         2,
         "the pair 'LFD=1=2' is not one NAME=VALUE\n"},
        {"unknown-parameter",
         {"wait", "--params", "lfd=1"},
         true,
         2,
         "the pair 'lfd=1' has no known name; the names are LFD, LFD_LEVEL, LFD_PARAM, LED_GREEN, LED_RED, "
         "OVERRIDE_DEFAULT_LED\n"},
        {"parameter-not-a-number",
         {"wait", "--params", "LED_RED=2147483648"},
         true,
         2,
         "the pair 'LED_RED=2147483648' has a value that is not a decimal number within 32 bits; LED_RED takes "
         "0 to 255\n"},
        {"missing-plugin-reason", {"wait", "--plugin", missing}, false, 1, kMissingFileReason},
        {"text-as-plugin", {"wait", "--plugin", nativePath(ZOCAP_TEST_SCENARIO_FILE)}, false, 1, kNotALibraryReason},
        {"text-as-scanner-library",
         {"wait", "--scanner-lib", nativePath(ZOCAP_TEST_SCENARIO_FILE)},
         false,
         1,
         kNotALibraryReason},
        {"bad-count", {"capture", "--touches", "two"}, false, 2, "--touches needs a whole number"},
        {"bad-format",
         {"capture", "--format", "png,tiff"},
         false,
         2,
         "--format needs a list of png, iso, wsq, an2k, not 'png,tiff'"},
        {"bad-finger", {"capture", "--finger", "11"}, false, 2, "--finger needs a finger code from 0 (unknown) to 10"},
        {"bad-bit-rate", {"capture", "--wsq-bitrate", "0"}, false, 2, "--wsq-bitrate needs bits per pixel above 0"},
        {"bad-an2k-image", {"capture", "--an2k-image", "jpeg"}, false, 2, "--an2k-image needs png or wsq, not 'jpeg'"},
        {"unknown-option", {"--frobnicate"}, false, 2, "unknown option '--frobnicate'"},
    };
    for (const FailingRun& failing : cases) {
        SCOPED_TRACE(failing.name);
        ToolRun tool = run(failing.name, failing.withLibraries ? withLibraries(failing.arguments) : failing.arguments);
        EXPECT_EQ(tool.exitCode, failing.exitCode) << tool.output;
        EXPECT_TRUE(contains(tool, failing.message)) << tool.output;
        EXPECT_FALSE(contains(tool, "saved ")) << tool.output;
        EXPECT_FALSE(contains(tool, "waiting for a scanner")) << tool.output;
    }
}

// Neither needs a plug-in: help answers before loading anything, and the
// tool's version is given without one.
TEST(ToolWithScenario, HelpInBothSpellingsAndVersionAnswerAtOnce) {
    const std::string missing = nativePath(std::string(ZOCAP_TEST_OUTPUT_ROOT) + "/no-such-dir/library");
    ToolRun shortHelp = run("help-short", {"-h", "--plugin", missing});
    ToolRun longHelp = run("help-long", {"--help"});
    EXPECT_EQ(shortHelp.exitCode, 0) << shortHelp.output;
    EXPECT_EQ(shortHelp.output.rfind("usage: zocap [command] [options]\n", 0), 0u) << shortHelp.output;
    EXPECT_TRUE(contains(shortHelp, "--format FORMAT")) << shortHelp.output;
    EXPECT_EQ(longHelp.exitCode, 0);
    EXPECT_EQ(longHelp.output, shortHelp.output);

    ToolRun version = run("version-without-plugin", {"--version", "--plugin", missing});
    EXPECT_EQ(version.exitCode, 0) << version.output;
    EXPECT_EQ(version.output.rfind(std::string("zocap ") + ZOCAP_TEST_VERSION +
                                       "\nplug-in: none, cannot load the plug-in '" + missing + "'",
                                   0),
              0u)
        << version.output;
}

TEST(ToolWithScenario, AppliesAnAcceptedParameterStringBeforeReportingReady) {
    ToolRun tool = run("good-parameter", withLibraries({"wait", "--params", "LFD=0&LED_GREEN=10", "--timeout", "30"}));
    ASSERT_EQ(tool.exitCode, 0) << tool.output;
    std::vector<std::string>::const_iterator applied =
        std::find(tool.lines.begin(), tool.lines.end(),
                  std::string("parameters applied to ") + kFirstSensorId + ": LFD=0&LED_GREEN=10");
    ASSERT_NE(applied, tool.lines.end()) << tool.output;
    ASSERT_NE(applied + 1, tool.lines.end());
    EXPECT_EQ(*(applied + 1), std::string("scanner ") + kFirstSensorId + " is ready");
}

// Run with the emulator on the search path but no scenario: no scanner
// ever appears, and the tool says so rather than that it waits; without a
// timeout it would wait for ever, and stops at once instead.
TEST(ToolWithoutScanner, WaitGivesUpAtTheTimeoutWithStatusThree) {
    ToolRun tool = run("timeout", {"wait", "--timeout", "1"});
    EXPECT_EQ(tool.exitCode, 3) << tool.output;
    EXPECT_TRUE(contains(tool,
                         "no scanner will be plugged: the scanner emulator plays no scenario (set "
                         "ZOCAP_EMULATOR_SCENARIO to a scenario file)\ntimed out: no scanner was plugged "
                         "within 1 s\nfinalized\n"))
        << tool.output;
    EXPECT_FALSE(contains(tool, "waiting for a scanner")) << tool.output;
    ToolRun forever = run("no-timeout", {"wait"});
    EXPECT_EQ(forever.exitCode, 1) << forever.output;
    EXPECT_TRUE(contains(forever, "zocap: the scanner emulator plays no scenario, so no scanner will ever be plugged"))
        << forever.output;
    EXPECT_FALSE(contains(forever, "waiting for a scanner")) << forever.output;
}

void setScenario(const std::string& path) {
#if defined(_WIN32)
    _putenv_s("ZOCAP_EMULATOR_SCENARIO", path.c_str());
#else
    setenv("ZOCAP_EMULATOR_SCENARIO", path.c_str(), 1);
#endif
}

// A scanner the plug-in opens and passes over, or a library it cannot use:
// said at once, not "waiting" for ever (no timeout is given but the test's).
TEST(ToolWithScenario, SaysWhyNoScannerComesInsteadOfWaiting) {
    const std::string folder = outputDirectory("passed-over");
    struct Case {
        const char* name;
        const char* scenario;
        std::vector<std::string> arguments;
        int exitCode;
        const char* says;
    };
    const char* const refused = "the plug-in opens the attached scanner and passes over it: it refuses the image size";
    const std::vector<Case> cases = {
        {"size-zero", "at 0 attach width=0 height=0\n", withLibraries({"wait", "--timeout", "4"}), 3, refused},
        {"size-huge", "at 0 attach width=10000 height=10000\n", withLibraries({"wait", "--timeout", "4"}), 3, refused},
        {"size-inconsistent", "at 0 attach width=256 height=360 imageSize=100\n",
         withLibraries({"wait", "--timeout", "4"}), 3, refused},
        {"not-identified", "at 0 fail ftrScanGetDeviceInfo 1000\nat 0 attach width=256 height=360\n",
         withLibraries({"wait", "--timeout", "60"}), 1,
         "zocap: the plug-in opened the attached scanner and gave up on it: the scanner cannot be identified"},
        {"no-frames",
         "at 0 attach width=256 height=360\n",
         {"wait", "--timeout", "60", "--plugin", nativePath(ZOCAP_TEST_PLUGIN), "--scanner-lib",
          nativePath(ZOCAP_TEST_VARIANT_WITHOUT_FRAME)},
         1,
         "lacks ftrScanGetFrame, so the plug-in can use no scanner (zocap doctor tells more)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string scenario = folder + "/" + c.name + ".scenario";
        std::ofstream(scenario, std::ios::binary) << c.scenario;
        setScenario(nativePath(scenario));
        const ToolRun tool = runTool(c.arguments, folder + "/" + c.name + ".txt");
        EXPECT_EQ(tool.exitCode, c.exitCode) << tool.output;
        EXPECT_TRUE(contains(tool, c.says)) << tool.output;
        EXPECT_TRUE(contains(tool, "\nfinalized\n")) << tool.output;
    }
    setScenario(nativePath(ZOCAP_TEST_SCENARIO_FILE));
}

// The scenario in the environment has a typo on line 3: the tool ends with
// the emulator's reason instead of waiting, whether it was given the
// emulator's path or the plug-in found it by the usual search.
TEST(ToolWithBadScenario, ExitsWithTheScenarioErrorInsteadOfWaiting) {
    for (bool byPath : {true, false}) {
        SCOPED_TRACE(byPath ? "--scanner-lib" : "search path");
        std::vector<std::string> arguments = {"wait", "--timeout", "60"};
        // Both passes use the same directory; the second clears it after the first has been
        // checked.
        ToolRun tool = run("bad-scenario", byPath ? withLibraries(arguments) : arguments);
        EXPECT_EQ(tool.exitCode, 1) << tool.output;
        EXPECT_TRUE(contains(tool, "zocap: the scanner emulator did not load its scenario ")) << tool.output;
        EXPECT_TRUE(contains(tool, "typo.scenario, line 3: ")) << tool.output;
        EXPECT_FALSE(contains(tool, "waiting for a scanner")) << tool.output;
        // The tool has to shut down in an orderly way after the scenario error as well.
        EXPECT_TRUE(contains(tool, "\nfinalized\n")) << tool.output;
    }
}

// Run with no scanner library anywhere on the search path.
// The versions come from the files alone: no scanner library is needed.
TEST(ToolWithoutScannerLibrary, VersionNamesTheToolAndThePluginItWouldLoad) {
    ToolRun tool = run("version", {"--version"});
    EXPECT_EQ(tool.exitCode, 0) << tool.output;
    // Exactly two lines, so a warning about the absent scanner library would fail the test.
    ASSERT_EQ(tool.lines.size(), 2u) << tool.output;
    EXPECT_EQ(tool.lines[0], std::string("zocap ") + ZOCAP_TEST_VERSION);
    EXPECT_EQ(tool.lines[1].rfind(std::string("plug-in ") + ZOCAP_TEST_PLUGIN_VERSION + ": ", 0), 0u) << tool.lines[1];
}

TEST(ToolWithoutScannerLibrary, SaysTheScannerLibraryCouldNotBeLoaded) {
    ToolRun tool = run("no-library", {"wait", "--timeout", "10"});
    EXPECT_EQ(tool.exitCode, 1) << tool.output;
    EXPECT_TRUE(contains(tool, "could not load the scanner library ftrScanAPI.dll (CAP_ERR_LIBRARY): ")) << tool.output;
    EXPECT_TRUE(contains(tool, kMissingFileReason)) << tool.output;
}
