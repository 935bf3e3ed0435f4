// zocap's image formats end to end: each capture saved in every format
// listed, and files converted from one format to another by their names.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/FreshFolder.h"
#include "ImageFileReaders.h"
#include "ToolRun.h"
#include "imaging/records/AnsiNistTransaction.h"
#include "imaging/records/IsoRecord.h"
#include "imaging/PngCodec.h"
#include "imaging/wsq/WsqCodec.h"
#include "tests/imaging/TestImages.h"

namespace {

std::string freshDirectory(const std::string& name) {
    return nativePath(freshFolder(ZOCAP_TEST_OUTPUT_ROOT, name).string());
}

ToolRun runIn(const std::string& directory, const std::vector<std::string>& arguments) {
    return runTool(arguments, directory + "/output.txt");
}

std::string pathIn(const std::string& directory, const std::string& name) {
    return (std::filesystem::path(directory) / name).string();
}

// The files each "saved" line names, in order.
std::vector<std::vector<std::string>> savedFiles(const ToolRun& run) {
    // Matches a line such as "[  1.250] dev image 1 ok, saved a.png, a.wsq" and captures the part
    // after "saved". Lines of another shape are passed over. The pattern is static so that it is
    // compiled once.
    static const std::regex saved(R"(^\[ *\d+\.\d{3}\] \S+ image \d+ .*, saved (.+)$)");
    std::vector<std::vector<std::string>> images;
    for (const std::string& line : run.lines) {
        std::smatch match;
        if (!std::regex_match(line, match, saved)) continue;
        std::vector<std::string> files;
        const std::string list = match[1];
        // Splits at comma and space. For "a.png, a.wsq" the comma is at 5, so the first piece is
        // characters 0 to 4 and the next starts at 7; there no comma is left, and npos makes
        // substr take the rest. A path must therefore not contain a comma followed by a space.
        for (std::size_t start = 0;;) {
            const std::size_t comma = list.find(", ", start);
            files.push_back(list.substr(start, comma == std::string::npos ? comma : comma - start));
            if (comma == std::string::npos) break;
            start = comma + 2;
        }
        images.push_back(files);
    }
    return images;
}

std::string extension(const std::string& path) { return std::filesystem::path(path).extension().string(); }

// The finger is filled in only from .fir and .an2 files. After a .png or .wsq it keeps its default
// values.
struct Decoded {
    GreyImage image;
    FingerDescription finger;
};

// The extension picks the decoder, in either case of letters, since one test writes "d.PNG". An
// extension not listed leaves ok false and fails the test with an empty error text.
Decoded decodeFile(const std::string& path) {
    Decoded d;
    const std::vector<unsigned char> bytes = readWholeFile(path);
    std::string error;
    std::string ext = extension(path);
    // The cast to unsigned char comes first because tolower is undefined for negative values,
    // which a plain char may hold.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    bool ok = false;
    if (ext == ".png") ok = decodeGreyPng(bytes, d.image, error);
    else if (ext == ".wsq") ok = decodeWsq(bytes, d.image, error);
    else if (ext == ".fir") ok = decodeFingerImageRecord(bytes, d.image, d.finger, error);
    else if (ext == ".an2") ok = decodeAnsiNistImage(bytes, d.image, d.finger, error);
    // An expectation, since gtest's ASSERT macros work only in functions returning void. After a
    // failure the caller still gets a Decoded and goes on.
    EXPECT_TRUE(ok) << path << ": " << error;
    return d;
}

// The assertion leaves only this function, so the calling test runs on after a failed open. Binary
// mode keeps newline bytes from being changed on Windows.
void writeFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    EXPECT_EQ(std::fclose(file), 0);
}

bool contains(const ToolRun& run, const std::string& text) { return run.output.find(text) != std::string::npos; }

}  // namespace

TEST(ToolWithScenario, SavesEachImageInEveryListedFormat) {
    const std::string directory = freshDirectory("formats");
    ToolRun tool =
        runIn(directory, {"capture", "--format", "png,wsq,an2k,iso", "--iso-image", "wsq", "--finger", "3", "--touches",
                          "2", "--timeout", "60", "--out", directory, "--plugin", nativePath(ZOCAP_TEST_PLUGIN),
                          "--scanner-lib", nativePath(ZOCAP_TEST_SCANNER_LIBRARY)});
    ASSERT_EQ(tool.exitCode, 0) << tool.output;
    const std::vector<std::vector<std::string>> images = savedFiles(tool);
    ASSERT_GE(images.size(), 2u) << tool.output;
    for (const std::vector<std::string>& files : images) {
        ASSERT_EQ(files.size(), 4u) << tool.output;
        SCOPED_TRACE(files[0]);
        EXPECT_EQ(extension(files[0]), ".png");
        EXPECT_EQ(extension(files[1]), ".wsq");
        EXPECT_EQ(extension(files[2]), ".an2");
        EXPECT_EQ(extension(files[3]), ".fir");
        const Decoded png = decodeFile(files[0]);
        EXPECT_EQ(png.image.xResolution, 500);
        for (std::size_t i = 1; i < files.size(); ++i) {
            SCOPED_TRACE(files[i]);
            const Decoded other = decodeFile(files[i]);
            EXPECT_EQ(other.image.width, png.image.width);
            EXPECT_EQ(other.image.height, png.image.height);
            EXPECT_EQ(other.image.xResolution, 500);
            EXPECT_GE(psnr(png.image, other.image), 28.0);
            if (i > 1) {
                EXPECT_EQ(other.finger.fingerPosition, 3);
            }
        }
    }
}

TEST(ToolWithScenario, SavesAnsiNistWithPngAndRawIsoRecordsLosslessly) {
    const std::string directory = freshDirectory("formats-lossless");
    ToolRun tool = runIn(directory, {"capture", "--format", "iso,an2k", "--an2k-image", "png", "--touches", "1",
                                     "--timeout", "60", "--out", directory, "--plugin", nativePath(ZOCAP_TEST_PLUGIN),
                                     "--scanner-lib", nativePath(ZOCAP_TEST_SCANNER_LIBRARY)});
    ASSERT_EQ(tool.exitCode, 0) << tool.output;
    const std::vector<std::vector<std::string>> images = savedFiles(tool);
    ASSERT_GE(images.size(), 1u) << tool.output;
    ASSERT_EQ(images[0].size(), 2u);
    // The list was "iso,an2k", so element 0 is the .fir file and element 1 the .an2 file.
    const Decoded iso = decodeFile(images[0][0]), an2k = decodeFile(images[0][1]);
    // No separate PNG is saved to compare with. Equal pixels in the two records show that both
    // hold the capture without loss.
    EXPECT_EQ(iso.image.pixels, an2k.image.pixels);
    EXPECT_EQ(an2k.finger.fingerPosition, 0) << "unknown unless given";
    AnsiNistFile transaction;
    std::string error;
    // Equal pixels alone would not show that --an2k-image took effect, so the transaction is read
    // as well and its compression looked up.
    ASSERT_TRUE(readAnsiNist(readWholeFile(images[0][1]), transaction, error)) << error;
    EXPECT_EQ(transaction.images.at(0).compression, "PNG");
}

TEST(ToolConvert, ConvertsBetweenTheFourFormatsKeepingTheResolution) {
    const std::string directory = freshDirectory("convert");
    GreyImage print = demoPrints().front().image;
    print.xResolution = print.yResolution = 1000;
    std::vector<unsigned char> png;
    std::string error;
    ASSERT_TRUE(encodeGreyPng(print, png, error)) << error;
    const std::string start = pathIn(directory, "start.png");
    writeFile(start, png);

    struct Step {
        std::string from, to;
        std::vector<std::string> options;
    };
    const Step lossless[] = {{"start.png", "a.fir", {}},
                             {"a.fir", "b.an2", {"--an2k-image", "png", "--finger", "9"}},
                             {"b.an2", "c.fir", {}},
                             {"c.fir", "d.PNG", {}}};
    const Step lossy[] = {{"start.png", "e.wsq", {}},
                          {"e.wsq", "f.an2", {}},
                          {"f.an2", "g.fir", {"--iso-image", "wsq"}},
                          {"g.fir", "h.png", {}}};
    for (const auto* steps : {lossless, lossy}) {
        for (int i = 0; i < 4; ++i) {
            const Step& s = steps[i];
            std::vector<std::string> arguments = {"convert", pathIn(directory, s.from), pathIn(directory, s.to)};
            arguments.insert(arguments.end(), s.options.begin(), s.options.end());
            ToolRun tool = runIn(directory, arguments);
            ASSERT_EQ(tool.exitCode, 0) << tool.output;
            EXPECT_TRUE(contains(tool, "converted " + pathIn(directory, s.from))) << tool.output;
        }
    }
    ToolRun higher = runIn(directory, {"convert", start, pathIn(directory, "high.wsq"), "--wsq-bitrate", "2.25"});
    ASSERT_EQ(higher.exitCode, 0) << higher.output;
    EXPECT_GT(readWholeFile(pathIn(directory, "high.wsq")).size(),
              2 * readWholeFile(pathIn(directory, "e.wsq")).size());
    const Decoded same = decodeFile(pathIn(directory, "d.PNG"));
    EXPECT_EQ(same.image.pixels, print.pixels);
    EXPECT_EQ(same.image.xResolution, 1000);
    EXPECT_EQ(decodeFile(pathIn(directory, "c.fir")).finger.fingerPosition, 9) << "kept from the input";
    const Decoded twiceCompressed = decodeFile(pathIn(directory, "h.png"));
    EXPECT_EQ(twiceCompressed.image.xResolution, 1000);
    EXPECT_GE(psnr(print, twiceCompressed.image), 28.0);
}

TEST(ToolConvert, RefusesDamagedFilesNamingTheFileTheFormatAndTheProblem) {
    const std::string directory = freshDirectory("convert-damaged");
    const GreyImage print = demoPrints()[1].image;
    struct Case {
        std::string name;
        std::vector<unsigned char> bytes;
        std::string format;
        std::string reason;
    };
    std::vector<unsigned char> png, wsq, iso, an2k;
    std::string error;
    ASSERT_TRUE(encodeGreyPng(print, png, error));
    ASSERT_TRUE(encodeWsq(print, wsq, error));
    ASSERT_TRUE(encodeFingerImageRecord(print, iso, error));
    AnsiNistOptions o;
    o.date = "20261225";
    o.controlNumber = "1";
    ASSERT_TRUE(encodeAnsiNistImage(print, o, an2k, error));
    auto cut = [](const std::vector<unsigned char>& b) {
        return std::vector<unsigned char>(b.begin(), b.begin() + 300);
    };
    const Case cases[] = {
        {"cut.png", cut(png), "PNG", "damaged PNG"},
        {"cut.wsq", cut(wsq), "WSQ", "runs past the end"},
        {"cut.fir", cut(iso), "ISO/IEC 19794-4", "record length"},
        {"cut.an2", cut(an2k), "ANSI/NIST-ITL", "remain"},
        {"text.wsq", {'h', 'e', 'l', 'l', 'o'}, "WSQ", "start-of-image"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = pathIn(directory, c.name);
        writeFile(input, c.bytes);
        ToolRun tool = runIn(directory, {"convert", input, pathIn(directory, "out.png")});
        EXPECT_EQ(tool.exitCode, 1) << tool.output;
        EXPECT_TRUE(contains(tool, input + " is not a readable " + c.format + " file: ")) << tool.output;
        EXPECT_TRUE(contains(tool, c.reason)) << tool.output;
        EXPECT_FALSE(std::filesystem::exists(pathIn(directory, "out.png")));
    }
    ToolRun missing = runIn(directory, {"convert", pathIn(directory, "none.wsq"), pathIn(directory, "out.png")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(contains(missing, "cannot open it")) << missing.output;
    ToolRun unknown = runIn(directory, {"convert", pathIn(directory, "cut.png"), pathIn(directory, "out.jpg")});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_TRUE(contains(unknown, "the extension names no format")) << unknown.output;
    ToolRun alone = runIn(directory, {"convert", pathIn(directory, "cut.png")});
    EXPECT_EQ(alone.exitCode, 2);
    EXPECT_TRUE(contains(alone, "convert needs an input file and an output file")) << alone.output;
}

// A WSQ file without a resolution could not become a PNG (the writer
// refused any image without one); a record that needs one said nothing of
// how to give it; a non-ASCII output name failed with a message about
// agency identifiers the user never gave.
TEST(ToolConvert, ResolutionGivenWithPpiAndTransactionFieldsForTheReceiver) {
    const std::string directory = freshDirectory("convert-fields");
    GreyImage print = demoPrints()[2].image;
    print.xResolution = print.yResolution = 0;
    std::vector<unsigned char> wsq;
    std::string error;
    ASSERT_TRUE(encodeWsq(print, wsq, error)) << error;
    const std::string bare = pathIn(directory, "bare.wsq");
    writeFile(bare, wsq);
    const std::string png = pathIn(directory, "bare.png");
    ToolRun toPng = runIn(directory, {"convert", bare, png});
    ASSERT_EQ(toPng.exitCode, 0) << toPng.output;
    EXPECT_EQ(decodeFile(png).image.xResolution, 0);

    const std::string fir = pathIn(directory, "bare.fir");
    ToolRun refused = runIn(directory, {"convert", png, fir});
    EXPECT_EQ(refused.exitCode, 1) << refused.output;
    EXPECT_TRUE(
        contains(refused, png + " records no resolution, which an ISO/IEC 19794-4 record needs: give it with --ppi N"))
        << refused.output;
    EXPECT_FALSE(std::filesystem::exists(fir));
    ToolRun given = runIn(directory, {"convert", png, fir, "--ppi", "500"});
    ASSERT_EQ(given.exitCode, 0) << given.output;
    EXPECT_EQ(decodeFile(fir).image.xResolution, 500);
    ToolRun relabel = runIn(directory, {"convert", fir, pathIn(directory, "other.png"), "--ppi", "1000"});
    EXPECT_EQ(relabel.exitCode, 1) << relabel.output;
    EXPECT_TRUE(contains(relabel, "records 500 x 500 ppi; --ppi 1000 would label")) << relabel.output;

    const std::string named = pathIn(directory, "J\xC3\xBCrgen-\xE6\x8C\x87\xE7\xBA\xB9.an2");
    ToolRun foreign = runIn(directory, {"convert", fir, named});
    ASSERT_EQ(foreign.exitCode, 0) << foreign.output;
    const std::vector<unsigned char> written = readWholeFile(named);
    const std::string text(written.begin(), written.end());
    // The exact form is the unit tests'; here the name arrives through the
    // system's command line, which on Windows is in its code page.
    const std::size_t tcn = text.find("1.009:J");
    ASSERT_NE(tcn, std::string::npos);
    const std::string number = text.substr(tcn + 6, text.find('\x1D', tcn) - tcn - 6);
    EXPECT_NE(number.find("rgen-"), std::string::npos) << number;
    EXPECT_EQ(number.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_."),
              std::string::npos)
        << number;
    EXPECT_NE(text.find("1.004:CAPT\x1D"), std::string::npos);

    const std::string receiver = pathIn(directory, "receiver.an2");
    ToolRun fields = runIn(directory, {"convert", fir, receiver, "--tcn", "T-42", "--dai", "DEST00001", "--ori",
                                       "ORIG00001", "--tot", "CAR"});
    ASSERT_EQ(fields.exitCode, 0) << fields.output;
    AnsiNistFile read;
    ASSERT_TRUE(readAnsiNist(readWholeFile(receiver), read, error)) << error;
    EXPECT_EQ(read.controlNumber, "T-42");
    EXPECT_EQ(read.destinationAgency, "DEST00001");
    EXPECT_EQ(read.originatingAgency, "ORIG00001");
    EXPECT_EQ(read.transactionType, "CAR");

    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"--dai", "Z\xC3\xBCrich"}, std::vector<std::string>{"--tot", "CAPTURE1"},
          std::vector<std::string>{"--ppi", "0"}}) {
        std::vector<std::string> arguments = {"convert", fir, pathIn(directory, "bad.an2")};
        arguments.insert(arguments.end(), bad.begin(), bad.end());
        ToolRun tool = runIn(directory, arguments);
        EXPECT_EQ(tool.exitCode, 2) << bad[0] << "\n" << tool.output;
        EXPECT_TRUE(contains(tool, bad[0] + " needs")) << tool.output;
    }
}
