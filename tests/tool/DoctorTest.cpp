// zocap doctor run end to end: with the emulator, each of its variants, no
// scanner library at all, and files that cannot serve as one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ToolRun.h"

namespace {

// Code 0 goes with a "ready" verdict here, code 1 with a verdict that names a problem.
const int kExitDone = 0;
const int kExitError = 1;

// The folder is made on each call, so a test can run alone or first. The ".txt" is added to
// whatever name comes in, fixtures included: "text.dll" becomes doctor/text.dll.txt.
std::string outputFile(const std::string& name) {
    std::filesystem::path directory = std::filesystem::path(ZOCAP_TEST_OUTPUT_ROOT) / "doctor";
    std::filesystem::create_directories(directory);
    return (directory / (name + ".txt")).string();
}

// The fixed arguments go in front of the given ones, so a case that passes its own --plugin puts
// that option on the command line twice, its own last. The name only picks the output file and has
// to differ between runs that should keep their output apart.
ToolRun doctor(const std::string& name, std::vector<std::string> arguments = {}) {
    arguments.insert(arguments.begin(), {"doctor", "--plugin", nativePath(ZOCAP_TEST_PLUGIN)});
    return runTool(arguments, outputFile(name));
}

// The lines that begin with the prefix.
std::vector<std::string> linesStarting(const ToolRun& run, const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& line : run.lines)
        if (line.compare(0, prefix.size(), prefix) == 0) found.push_back(line);
    return found;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Exactly one matching line is returned as it stands. With none or several the result is a text
// such as "<2 lines starting verdict:>", which fails the comparison and shows the count in the
// message, so callers need no check of their own.
std::string lineStarting(const ToolRun& run, const std::string& prefix) {
    std::vector<std::string> found = linesStarting(run, prefix);
    return found.size() == 1 ? found[0] : "<" + std::to_string(found.size()) + " lines starting " + prefix + ">";
}

// An unset variable gives the same empty string as one set to nothing. The test on the pointer is
// needed because a std::string must not be built from null.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

TEST(DoctorWithEmulator, FindsTheLibraryOnTheSearchPathWithEveryEntryPoint) {
    // No --scanner-lib is passed, so the library has to be found through the search path set up
    // for the test process.
    const ToolRun run = doctor("emulator");
    EXPECT_EQ(run.exitCode, kExitDone) << run.output;
    EXPECT_TRUE(contains(lineStarting(run, "  would load:"), nativePath(ZOCAP_TEST_SCANNER_LIBRARY))) << run.output;
    // The whole line is compared, column padding included, so a change to the layout or to the
    // number of entry points has to be made here and in the variant and tracer tests too.
    EXPECT_EQ(lineStarting(run, "  entry points:"), "  entry points:  13 of 13");
    EXPECT_EQ(lineStarting(run, "  exports:"), "  exports:       getSensorInfoList, getCapPlugins, getCapPluginsEx");
    EXPECT_TRUE(contains(lineStarting(run, "verdict:"), "ready")) << run.output;
    EXPECT_TRUE(linesStarting(run, "remedy:").empty());
}

// The variant lacking ZOCAP_MISSING_ENTRY_POINT is the one on the search path.
// A file of that name that cannot be loaded comes first on the search path:
// the plug-in's own Windows search passes over it, and so does the doctor;
// the ELF loader stops at it, and so does the doctor, with the loader's words.
TEST(DoctorWithUnloadableFirstCopy, NamesTheCopyThePluginWouldLoad) {
    const ToolRun run = doctor("unloadable-first");
#if defined(_WIN32)
    EXPECT_TRUE(contains(lineStarting(run, "  would load:"), nativePath(ZOCAP_TEST_SCANNER_LIBRARY))) << run.output;
    EXPECT_TRUE(contains(lineStarting(run, "verdict:"), "ready")) << run.output;
#else
    EXPECT_EQ(run.exitCode, kExitError) << run.output;
    EXPECT_TRUE(contains(lineStarting(run, "  would load:"), "doctor-unloadable")) << run.output;
    EXPECT_TRUE(contains(lineStarting(run, "  the loader:"), "file too short")) << run.output;
    EXPECT_TRUE(contains(lineStarting(run, "verdict:"), "1 problem: the loader stops at ")) << run.output;
    EXPECT_TRUE(contains(lineStarting(run, "remedy:"), "remove or rename ")) << run.output;
#endif
}

TEST(DoctorWithVariant, NamesTheMissingEntryPointInOneVerdictLine) {
    // The build runs this test with the variable set. An empty name would weaken the checks below
    // to a bare "without-" and " lacks ", hence the assertion before anything is run.
    const std::string missing = environment("ZOCAP_MISSING_ENTRY_POINT");
    ASSERT_FALSE(missing.empty());
    const ToolRun run = doctor("without-" + missing);
    EXPECT_EQ(run.exitCode, kExitError) << run.output;
    EXPECT_TRUE(contains(lineStarting(run, "  would load:"), "without-" + missing)) << run.output;
    // One entry point short of the full 13, with its name on the same line.
    EXPECT_EQ(lineStarting(run, "  entry points:"), "  entry points:  12 of 13, lacks " + missing);
    const std::string verdict = lineStarting(run, "verdict:");
    const std::string ending = " lacks " + missing;
    // 40 is the length of the literal, its closing space included, so this tests how the verdict
    // begins. The number has to follow any change to the wording. A verdict shorter than that
    // simply compares unequal.
    EXPECT_EQ(verdict.compare(0, 40, "verdict: 1 problem: the scanner library "), 0) << verdict;
    EXPECT_TRUE(contains(verdict, "without-" + missing)) << verdict;
    // The size is compared first because the subtraction is unsigned: for a shorter verdict it
    // would wrap round, and compare throws when its start lies past the end. Together with the
    // check of the beginning, this leaves room only for the path in between.
    EXPECT_TRUE(verdict.size() > ending.size() &&
                verdict.compare(verdict.size() - ending.size(), ending.size(), ending) == 0)
        << verdict;
    // The count is asserted, not just expected, because the next line takes element 0.
    ASSERT_EQ(linesStarting(run, "remedy:").size(), 1u) << run.output;
    EXPECT_TRUE(contains(linesStarting(run, "remedy:")[0], "exports all 13 entry points"));
}

TEST(DoctorWithoutScannerLibrary, SaysNoneIsFoundAndWhereToPutIt) {
    const ToolRun run = doctor("no-library");
    EXPECT_EQ(run.exitCode, kExitError) << run.output;
    // The line is still printed when the search finds no library, with "nothing" where the path
    // would be.
    EXPECT_EQ(lineStarting(run, "  would load:"), "  would load:    nothing");
    EXPECT_EQ(lineStarting(run, "verdict:"), "verdict: 1 problem: no scanner library ftrScanAPI.dll is found");
    ASSERT_EQ(linesStarting(run, "remedy:").size(), 1u) << run.output;
    EXPECT_TRUE(contains(linesStarting(run, "remedy:")[0], "--scanner-lib"));
}

#ifdef ZOCAP_TEST_TRACER
// With ZOCAP_MISSING_ENTRY_POINT the genuine library is the variant lacking
// it; without, the emulator beside the tracer.
TEST(DoctorWithTracer, ChecksTheGenuineLibraryBehindIt) {
    // Empty is a valid value here, unlike in DoctorWithVariant: it selects the branch below in
    // which the genuine library is complete.
    const std::string missing = environment("ZOCAP_MISSING_ENTRY_POINT");
    // The variable's value is part of the output name, so runs with different variants write to
    // different files.
    const ToolRun run = doctor("tracer" + missing, {"--scanner-lib", nativePath(ZOCAP_TEST_TRACER)});
    EXPECT_FALSE(linesStarting(run, "  this is the tracing library").empty()) << run.output;
    // Two such lines are expected, the tracer's first and the genuine library's second, so
    // lineStarting, which accepts one line only, cannot be used.
    const std::vector<std::string> entryPoints = linesStarting(run, "  entry points:");
    ASSERT_EQ(entryPoints.size(), 2u) << run.output;
    // The tracer has all its entry points even when the library behind it lacks one, so this holds
    // in both branches.
    EXPECT_EQ(entryPoints[0], "  entry points:  13 of 13") << "the tracer's own";
    const std::string verdict = lineStarting(run, "verdict:");
    if (missing.empty()) {
        EXPECT_EQ(run.exitCode, kExitDone) << run.output;
        EXPECT_TRUE(contains(lineStarting(run, "  genuine:"), "genuine")) << run.output;
        EXPECT_EQ(entryPoints[1], "  entry points:  13 of 13");
        EXPECT_TRUE(contains(verdict, "ready")) << verdict;
    } else {
        EXPECT_EQ(run.exitCode, kExitError) << run.output;
        EXPECT_TRUE(contains(lineStarting(run, "  genuine:"), "without-" + missing)) << run.output;
        // The word "genuine" sets this apart from the verdict of DoctorWithVariant, and so shows
        // that the blame falls on the library behind the tracer.
        EXPECT_TRUE(contains(verdict, "1 problem: the genuine scanner library ")) << verdict;
        EXPECT_TRUE(contains(verdict, " lacks " + missing)) << verdict;
    }
}
#endif

// Headers of a library for another machine than the tool's own: 32-bit x86
// beside a 64-bit tool, x86-64 beside a 32-bit one. Only the headers:
// nothing else is read.
const bool kToolIs64Bit = sizeof(void*) == 8;
// The word the verdict must use for the made-up headers. The machine bytes in otherMachineLibrary
// depend on the same switch, and the two have to stay in step.
const char* const kOtherMachine = kToolIs64Bit ? "x86" : "x86-64";

// Headers only: a DLL marked for x86 or x86-64, its export table empty.
std::vector<unsigned char> peLibrary(bool wide) {
    const size_t optionalSize = wide ? 240 : 224;
    std::vector<unsigned char> image(0x40 + 24 + optionalSize, 0);
    image[0] = 'M', image[1] = 'Z', image[0x3C] = 0x40;
    const unsigned char machine[2] = {static_cast<unsigned char>(wide ? 0x64 : 0x4c),
                                      static_cast<unsigned char>(wide ? 0x86 : 0x01)};
    const unsigned char header[] = {'P', 'E',  0,   0, machine[0], machine[1], 0,
                                    0,   0,    0,   0, 0,          0,          0,
                                    0,   0,    0,   0, 0,          0,          static_cast<unsigned char>(optionalSize),
                                    0,   0x02, 0x21};
    std::copy(std::begin(header), std::end(header), image.begin() + 0x40);
    const size_t optional = 0x40 + 24;
    image[optional] = 0x0b, image[optional + 1] = wide ? 0x02 : 0x01;  // PE32+ or PE32
    image[optional + (wide ? 108 : 92)] = 16;                          // data directories, the export table empty
    return image;
}

// Headers only: an ELF shared object for x86 or x86-64, without sections.
std::vector<unsigned char> elfLibrary(bool wide) {
    const size_t headerSize = wide ? 64 : 52;
    std::vector<unsigned char> image(headerSize, 0);
    const unsigned char header[] = {
        0x7f, 'E', 'L', 'F', static_cast<unsigned char>(wide ? 2 : 1),  1, 1, 0, 0, 0, 0, 0, 0, 0,
        0,    0,   3,   0,   static_cast<unsigned char>(wide ? 62 : 3), 0, 1, 0, 0, 0};
    std::copy(std::begin(header), std::end(header), image.begin());
    image[wide ? 52 : 40] = static_cast<unsigned char>(headerSize);  // e_ehsize; no sections
    return image;
}

#if defined(_WIN32)
std::vector<unsigned char> otherMachineLibrary() { return peLibrary(!kToolIs64Bit); }
// The tool's own machine, built for the other system.
std::vector<unsigned char> otherSystemLibrary() { return elfLibrary(kToolIs64Bit); }
const char* const kOtherSystem = "Linux";
#else
std::vector<unsigned char> otherMachineLibrary() { return elfLibrary(!kToolIs64Bit); }
std::vector<unsigned char> otherSystemLibrary() { return peLibrary(kToolIs64Bit); }
const char* const kOtherSystem = "Windows";
#endif

std::string writeFixture(const std::string& name, const std::vector<unsigned char>& bytes) {
    const std::string path = outputFile(name);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return nativePath(path);
}

TEST(DoctorWithFiles, NamesWhatIsWrongWithTheFileGiven) {
    const std::string text = writeFixture("text.dll", {'n', 'o', 't', ' ', 'a', ' ', 'l', 'i', 'b', '\n'});
    const std::string other = writeFixture("x86.dll", otherMachineLibrary());
    const std::string otherSystem = writeFixture("other-system.dll", otherSystemLibrary());
    const std::string empty = writeFixture("empty.dll", {});
    const std::string absent = nativePath(outputFile("absent") + ".dll");
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        std::vector<std::string> verdictParts;
    } cases[] = {
        {"text",
         {"--scanner-lib", text},
         {"1 problem:", "the scanner library", "is not a library (neither an ELF nor a PE file)"}},
        {"empty", {"--scanner-lib", empty}, {"1 problem:", "is not a library"}},
        {"absent", {"--scanner-lib", absent}, {"1 problem:", absent + " is missing"}},
        {"other machine",
         {"--scanner-lib", other},
         {std::string("the scanner library is ") + kOtherMachine + ", the plug-in " +
          (kToolIs64Bit ? "x86-64" : "x86")}},
        {"other system",
         {"--scanner-lib", otherSystem},
         {"1 problem:", otherSystem + " is built for " + kOtherSystem + " (",
          std::string("the plug-in for ") + (kOtherSystem == std::string("Linux") ? "Windows" : "Linux")}},
        {"text as plug-in",
         {"--plugin", text, "--scanner-lib", nativePath(ZOCAP_TEST_SCANNER_LIBRARY)},
         {"1 problem:", "the plug-in " + text + " is not a library"}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const ToolRun run = doctor(std::string("files-") + each.name, each.arguments);
        EXPECT_EQ(run.exitCode, kExitError) << run.output;
        const std::string verdict = lineStarting(run, "verdict:");
        for (const std::string& part : each.verdictParts) EXPECT_TRUE(contains(verdict, part)) << verdict;
        EXPECT_FALSE(linesStarting(run, "remedy:").empty()) << run.output;
    }
}

#ifdef ZOCAP_TEST_RENAMED_SCANNER_LIBRARY
// The vendor's library by another file name (and on Linux SONAME): the tool
// hands it to the plug-in's load by name all the same, and the doctor says so.
TEST(DoctorWithFiles, TakesALibraryOfAnyFileNameAndSoname) {
    const ToolRun run = doctor("renamed", {"--scanner-lib", nativePath(ZOCAP_TEST_RENAMED_SCANNER_LIBRARY)});
    EXPECT_EQ(run.exitCode, kExitDone) << run.output;
    EXPECT_TRUE(contains(lineStarting(run, "verdict:"), "ready")) << run.output;
    // No other copy on the search path for the plug-in's load by name to find.
#if defined(_WIN32)
    const char* const kSearchPath = "PATH";
    const std::string searchPath = environment(kSearchPath);
    const std::string windows = environment("SystemRoot");
    _putenv_s(kSearchPath, (windows + "\\system32;" + windows).c_str());
    _putenv_s("ZOCAP_EMULATOR_SCENARIO", nativePath(ZOCAP_TEST_SCENARIO_FILE).c_str());
#else
    const char* const kSearchPath = "LD_LIBRARY_PATH";
    const std::string searchPath = environment(kSearchPath);
    unsetenv(kSearchPath);
    setenv("ZOCAP_EMULATOR_SCENARIO", ZOCAP_TEST_SCENARIO_FILE, 1);
#endif
    const ToolRun wait = runTool({"wait", "--timeout", "30", "--plugin", nativePath(ZOCAP_TEST_PLUGIN), "--scanner-lib",
                                  nativePath(ZOCAP_TEST_RENAMED_SCANNER_LIBRARY)},
                                 outputFile("renamed-wait"));
#if defined(_WIN32)
    _putenv_s("ZOCAP_EMULATOR_SCENARIO", "");
    _putenv_s(kSearchPath, searchPath.c_str());
#else
    unsetenv("ZOCAP_EMULATOR_SCENARIO");
    setenv(kSearchPath, searchPath.c_str(), 1);
#endif
    EXPECT_EQ(wait.exitCode, kExitDone) << wait.output;
    EXPECT_TRUE(contains(wait.output, "\nscanner Futr12345678 is ready\n")) << wait.output;
}
#endif

}  // namespace
