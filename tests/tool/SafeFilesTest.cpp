// zocap end to end where files and the terminal let it down: a full disk, a
// folder it may not write in, the terminal closed, the reader of its output
// gone, inputs that are no regular files. Each run is a bash script, in a
// user and mount namespace of its own where a small tmpfs can be mounted,
// else under a file-size limit that fails writes as a full disk does.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/FreshFolder.h"
#include "imaging/PngCodec.h"
#include "tests/imaging/TestImages.h"

namespace {

struct ScriptRun {
    int exitCode = -1;
    std::string output;
};

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string folderFor(const std::string& name) {
    return freshFolder(std::filesystem::path(ZOCAP_TEST_OUTPUT_ROOT) / "safe", name).string();
}

std::string fileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The script runs with TOOL, PLUGIN, SCANNER and HERE (its folder) set.
ScriptRun runScript(const std::string& name, const std::string& script, const std::string& wrapper = "") {
    const std::string here = folderFor(name);
    const std::string path = here + "/run.sh";
    std::ofstream(path) << "set -u\nTOOL=" << quoted(ZOCAP_TEST_TOOL) << "\nPLUGIN=" << quoted(ZOCAP_TEST_PLUGIN)
                        << "\nSCANNER=" << quoted(ZOCAP_TEST_SCANNER_LIBRARY) << "\nHERE=" << quoted(here) << "\n"
                        << script << "\n";
    const std::string output = here + "/output.txt";
    const int status = std::system((wrapper + " bash " + quoted(path) + " > " + quoted(output) + " 2>&1").c_str());
    ScriptRun run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.output = fileText(output);
    return run;
}

// ZOCAP_TEST_NO_NAMESPACES=1 takes the file-size limit, as a machine that
// allows no namespaces would.
bool namespacesMountTmpfs() {
    static const bool can = std::getenv("ZOCAP_TEST_NO_NAMESPACES") == nullptr &&
                            runScript("probe-namespace",
                                      "d=$(mktemp -d) && mount -t tmpfs -o size=64k tmpfs \"$d\" && "
                                      "umount \"$d\"; rmdir \"$d\"",
                                      "unshare -rm")
                                    .exitCode == 0;
    return can;
}

// A folder DISK that holds `kib` KiB at most: a tmpfs of its own, or a file
// size limit of that much on every file (with SIGXFSZ ignored, a write past
// it fails as one on a full disk does).
std::string fullDiskPreamble(int kib) {
    if (namespacesMountTmpfs())
        return "DISK=$HERE/disk; mkdir -p \"$DISK\"; mount -t tmpfs -o size=" + std::to_string(kib) +
               "k tmpfs \"$DISK\" || exit 99\n";
    return "DISK=$HERE/disk; mkdir -p \"$DISK\"; trap '' XFSZ; ulimit -f " + std::to_string(kib) + "\n";
}

std::string wrapperForDisk() { return namespacesMountTmpfs() ? "unshare -rm" : ""; }

// What the system says of a full disk, or of a write past the size limit.
const std::regex kFullDiskReason("No space left on device|File too large");

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

void writePrint(const std::string& path, int width, int height) {
    GreyImage image = ridgeImage(width, height, 7);
    image.xResolution = image.yResolution = 500;
    std::vector<unsigned char> png;
    std::string error;
    ASSERT_TRUE(encodeGreyPng(image, png, error)) << error;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
}

// The image files the folder holds and those its index.html links to.
std::set<std::string> imagesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".png") names.insert(entry.path().filename().string());
    return names;
}

std::set<std::string> imagesLinked(const std::string& report) {
    std::set<std::string> names;
    const std::regex link("href=\"([^\"]+)\"");
    for (std::sregex_iterator it(report.begin(), report.end(), link), end; it != end; ++it) names.insert((*it)[1]);
    return names;
}

const char* const kCaptureLine =
    "\"$TOOL\" capture --plugin \"$PLUGIN\" --scanner-lib \"$SCANNER\" --timeout 60 --touches ";

TEST(ToolOnAFullDisk, ConvertInPlaceKeepsTheOnlyCopyAndSaysWhy) {
    const std::string sources = folderFor("in-place-sources");
    writePrint(sources + "/print.png", 256, 360);
    // A WSQ-coded record (some 10 KiB) that becomes raw (some 90 KiB) on a disk of 48 KiB.
    const std::string script = fullDiskPreamble(48) + "\"$TOOL\" convert " + quoted(sources + "/print.png") + " " +
                               quoted(sources + "/w.fir") +
                               " --iso-image wsq || exit 98\n"
                               "cp " +
                               quoted(sources + "/w.fir") +
                               " \"$DISK/w.fir\"\n"
                               "\"$TOOL\" convert \"$DISK/w.fir\" \"$DISK/w.fir\" --iso-image raw; echo \"exit $?\"\n"
                               "cmp " +
                               quoted(sources + "/w.fir") +
                               " \"$DISK/w.fir\" && echo 'unchanged'\n"
                               "ls -A \"$DISK\"";
    const ScriptRun run = runScript("in-place", script, wrapperForDisk());
    EXPECT_TRUE(contains(run.output, "exit 1\n")) << run.output;
    EXPECT_TRUE(contains(run.output, "unchanged\n")) << run.output;
    EXPECT_TRUE(std::regex_search(run.output, std::regex("cannot write [^\n]*/disk/w\\.fir: (No space left on "
                                                         "device|File too large)")))
        << run.output;
    // No temporary file is left beside it.
    EXPECT_TRUE(std::regex_search(run.output, std::regex("\nw\\.fir\n$"))) << run.output;
}

// What a capture stopped by a full disk must have said and left: the reason,
// the summary, and a page that names the images saved, or says how many of
// them it names.
void expectStoppedCapture(const std::string& output, const std::string& kept, const char* summary) {
    EXPECT_TRUE(contains(output, "exit 1\n")) << output;
    EXPECT_TRUE(std::regex_search(output, std::regex("image not saved: cannot write |the report cannot be saved: ")))
        << output;
    EXPECT_TRUE(std::regex_search(output, kFullDiskReason)) << output;
    EXPECT_TRUE(std::regex_search(output, std::regex(summary))) << output;
    const std::set<std::string> saved = imagesIn(kept);
    const std::string page = fileText(kept + "/index.html");
    const std::set<std::string> linked = imagesLinked(page);
    // Every touch is a good print: the page's outcome counts the rows it kept.
    std::smatch prints;
    if (std::regex_search(page, prints, std::regex("outcome\">([0-9]+) prints? of")))
        EXPECT_EQ(std::to_string(linked.size()), prints[1].str()) << page;
    std::smatch named;
    if (std::regex_search(output, named, std::regex("names ([0-9]+) of the ([0-9]+) images? saved"))) {
        // The page could not follow: it says how far behind it is.
        EXPECT_EQ(std::to_string(linked.size()), named[1].str()) << output;
        EXPECT_EQ(std::to_string(saved.size()), named[2].str()) << output;
        for (const std::string& each : linked) EXPECT_EQ(saved.count(each), 1u) << each;
    } else {
        EXPECT_EQ(linked, saved) << output;
    }
}

// Each image is some 70 KiB, and the page grows by some 5 KiB with each,
// its thumbnail row: on some disk sizes an image finds no room, on others
// the page's row after an image that did. Sizes a memory page apart,
// across more than an image and its row, meet both.
TEST(ToolOnAFullDisk, CaptureStopsAtTheFirstFileNotSavedWithTheReasonAndASummary) {
    const std::string capture = "export ZOCAP_EMULATOR_SCENARIO=" + quoted(ZOCAP_TEST_MANY_TOUCHES_SCENARIO) + "\n" +
                                kCaptureLine + "6 --out \"$DISK\"; echo \"exit $?\"\n";
    if (!namespacesMountTmpfs()) {
        // A limit on each file: the first image is past it.
        const std::string script =
            fullDiskPreamble(48) + capture + "mkdir -p \"$HERE/kept\" && cp \"$DISK\"/* \"$HERE/kept/\"";
        const ScriptRun run = runScript("full-capture", script);
        expectStoppedCapture(run.output, std::string(ZOCAP_TEST_OUTPUT_ROOT) + "/safe/full-capture/kept",
                             "\nstopped with 0 touches captured \\(0 images saved in [^\n]*/disk\\)\n");
        return;
    }
    std::vector<int> sizes;
    for (int kib = 104; kib <= 256; kib += 4) sizes.push_back(kib);
    std::string script = "for KIB in";
    for (int kib : sizes) script += " " + std::to_string(kib);
    script +=
        "; do (DISK=$HERE/disk-$KIB; mkdir -p \"$DISK\" \"$HERE/kept-$KIB\"\n"
        "mount -t tmpfs -o size=${KIB}k tmpfs \"$DISK\" || exit 99\n" +
        capture + "cp \"$DISK\"/* \"$HERE/kept-$KIB/\") > \"$HERE/output-$KIB.txt\" 2>&1 &\ndone; wait";
    const ScriptRun run = runScript("full-capture", script, wrapperForDisk());
    const std::string here = std::string(ZOCAP_TEST_OUTPUT_ROOT) + "/safe/full-capture";
    bool imageFailed = false, pageFailed = false;
    for (int kib : sizes) {
        SCOPED_TRACE(kib);
        const std::string output = fileText(here + "/output-" + std::to_string(kib) + ".txt");
        expectStoppedCapture(
            output, here + "/kept-" + std::to_string(kib),
            "\nstopped with [1-5] touch(es)? captured \\([1-5] images? saved in [^\n]*/disk-[0-9]+\\)\n");
        EXPECT_FALSE(imagesIn(here + "/kept-" + std::to_string(kib)).empty()) << output;
        imageFailed = imageFailed || contains(output, "image not saved: cannot write ");
        pageFailed = pageFailed || contains(output, "the report cannot be saved: ");
    }
    EXPECT_TRUE(imageFailed) << run.output;
    EXPECT_TRUE(pageFailed) << run.output;
}

// Found before the plug-in starts, not at the first touch, which it would lose.
TEST(ToolCapture, RefusesAFolderItCannotWriteInBeforeWaiting) {
    std::string preamble, wrapper;
    if (namespacesMountTmpfs()) {
        preamble = "DISK=$HERE/disk; mkdir -p \"$DISK\"; mount -t tmpfs -o ro,size=64k tmpfs \"$DISK\" || exit 99\n";
        wrapper = "unshare -rm";
    } else if (geteuid() != 0) {
        preamble = "DISK=$HERE/disk; mkdir -p \"$DISK\"; chmod 555 \"$DISK\"\n";
    } else {
        GTEST_SKIP() << "root, without namespaces: no folder here is closed to this test";
    }
    const std::string script = preamble + "export ZOCAP_EMULATOR_SCENARIO=" + quoted(ZOCAP_TEST_MANY_TOUCHES_SCENARIO) +
                               "\n" + kCaptureLine + "1 --out \"$DISK\"; echo \"exit $?\"";
    const ScriptRun run = runScript("unwritable", script, wrapper);
    EXPECT_TRUE(contains(run.output, "exit 1\n")) << run.output;
    EXPECT_TRUE(std::regex_search(run.output, std::regex("zocap: cannot save images in the directory '[^']*/disk': "
                                                         "(Read-only file system|Permission denied)\n")))
        << run.output;
    EXPECT_FALSE(contains(run.output, "waiting for a scanner")) << run.output;
    EXPECT_FALSE(contains(run.output, "event 11")) << run.output;
}

// The terminal closed (SIGHUP), the reader of the output gone (SIGPIPE), or
// SIGINT as before: the plug-in is finalized and the page names every image saved.
TEST(ToolCapture, EndsOnHangupAndBrokenPipeAsOnInterruptWithTheReportComplete) {
    struct Case {
        const char* name;
        const char* script;
    };
    const std::string start =
        std::string("export ZOCAP_EMULATOR_SCENARIO=") + quoted(ZOCAP_TEST_MANY_TOUCHES_SCENARIO) + "\nOUT=$HERE/out\n";
    const std::string background =
        start + kCaptureLine +
        "0 --out \"$OUT\" > \"$HERE/tool.txt\" 2>&1 &\n"
        "pid=$!\n"
        "for i in $(seq 300); do [ \"$(grep -c ' saved ' \"$HERE/tool.txt\")\" -ge 3 ] && break; "
        "sleep 0.1; done\n";
    const std::string waitAndShow = "wait $pid; echo \"exit $?\"; cat \"$HERE/tool.txt\"";
    const std::vector<Case> cases = {
        {"hangup", "kill -HUP $pid\n"},
        {"interrupt", "kill -INT $pid\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScriptRun run = runScript(std::string("signal-") + c.name, background + c.script + waitAndShow);
        EXPECT_TRUE(contains(run.output, "exit 130\n")) << run.output;
        EXPECT_TRUE(contains(run.output, "\nfinalized\n")) << run.output;
        EXPECT_TRUE(
            std::regex_search(run.output, std::regex("\nstopped with [3-6] touches captured \\([3-6] images saved")))
            << run.output;
        const std::string out = std::string(ZOCAP_TEST_OUTPUT_ROOT) + "/safe/signal-" + c.name + "/out";
        EXPECT_GE(imagesIn(out).size(), 3u) << run.output;
        EXPECT_EQ(imagesLinked(fileText(out + "/index.html")), imagesIn(out)) << run.output;
    }
    // The reader stops after the first image; the next line the tool prints meets a closed pipe.
    const ScriptRun piped =
        runScript("signal-pipe", start + kCaptureLine +
                                     "3 --out \"$OUT\" 2> \"$HERE/errors.txt\" | grep -m1 ' saved '\n"
                                     "echo \"exit ${PIPESTATUS[0]}\"; cat \"$HERE/errors.txt\"");
    EXPECT_TRUE(contains(piped.output, "exit 130\n")) << piped.output;
    const std::string out = std::string(ZOCAP_TEST_OUTPUT_ROOT) + "/safe/signal-pipe/out";
    EXPECT_FALSE(imagesIn(out).empty()) << piped.output;
    EXPECT_EQ(imagesLinked(fileText(out + "/index.html")), imagesIn(out)) << piped.output;
}

// Refused by name, before it is opened: a FIFO would block the tool for ever,
// a device feed it without end, a folder is no file at all.
TEST(ToolInputs, RefusesWhatIsNotARegularFile) {
    const std::string here = folderFor("inputs");
    const std::string fifo = here + "/pipe.png";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directories(here + "/folder.png");
    std::filesystem::create_symlink("/dev/zero", here + "/zero.png");
    for (const std::string& target : {fifo, here + "/zero.png", here + "/folder.png"}) {
        SCOPED_TRACE(target);
        const ScriptRun run = runScript("inputs-run", "timeout -s KILL 20 \"$TOOL\" convert " + quoted(target) +
                                                          " \"$HERE/out.png\"; "
                                                          "echo \"exit $?\"; ls \"$HERE\"");
        EXPECT_TRUE(contains(run.output, "exit 1\n")) << run.output;
        EXPECT_TRUE(contains(run.output, target + " is not a readable PNG file: it is not a regular file\n"))
            << run.output;
        EXPECT_FALSE(contains(run.output, "out.png")) << run.output;
    }
}

// A copy in a folder that ld.so.conf lists, /usr/local/lib, is reached only
// through the cache, which holds lib*.so* names: dlopen of ftrScanAPI.dll
// never finds it, and the doctor must not call that ready. The folder is
// laid over with one of the test's own, in a mount namespace.
TEST(DoctorAsTheLoader, IsNotReadyForACopyOnlyTheCacheCouldReach) {
    if (!namespacesMountTmpfs()) GTEST_SKIP() << "no mount namespace here to lay a folder over /usr/local/lib";
    const std::string script = std::string(
        "mkdir -p \"$HERE/local\" && cp \"$SCANNER\" \"$HERE/local/\" && "
        "mount --bind \"$HERE/local\" /usr/local/lib || exit 99\n"
        "env -u LD_LIBRARY_PATH \"$TOOL\" doctor --plugin \"$PLUGIN\"; echo \"exit $?\"");
    const ScriptRun run = runScript("doctor-ld-so-conf", script, "unshare -rm");
    EXPECT_TRUE(contains(run.output, "exit 1\n")) << run.output;
    EXPECT_FALSE(contains(run.output, "ready")) << run.output;
    EXPECT_TRUE(contains(run.output, "verdict: 1 problem: no scanner library ftrScanAPI.dll is found\n")) << run.output;
    EXPECT_TRUE(contains(run.output, "cannot open shared object file")) << run.output;
    EXPECT_TRUE(std::regex_search(run.output, std::regex("remedy: copy [^\n]* into a folder on LD_LIBRARY_PATH or "
                                                         "the system's own library folder /[^\n]*, or give its path "
                                                         "with --scanner-lib\n")))
        << run.output;
}

}  // namespace
