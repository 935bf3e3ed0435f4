// ANSI/NIST-ITL transactions: what the writer puts in each field, record
// lengths that count themselves, and the reader's checks.
#include <gtest/gtest.h>

#include <string>

#include "TestImages.h"
#include "imaging/records/AnsiNistRecord.h"
#include "imaging/records/AnsiNistTransaction.h"

namespace {

// In this format GS divides the fields of a record and FS ends the record. Within a field, RS
// divides subfields and US divides the items of a subfield.
const char GS = 0x1D, FS = 0x1C, RS = 0x1E, US = 0x1F;

// Fixed date and control number make the written Type-1 record predictable to the byte. The finger
// number ends up in field 14.013.
AnsiNistOptions options(AnsiNistImageCoding coding, int finger = 0) {
    AnsiNistOptions o;
    o.coding = coding;
    o.finger.fingerPosition = finger;
    o.date = "20240131";
    o.controlNumber = "FutrDEMO0001-0001";
    return o;
}

std::string text(const std::vector<unsigned char>& bytes) { return std::string(bytes.begin(), bytes.end()); }
std::vector<unsigned char> bytes(const std::string& s) { return std::vector<unsigned char>(s.begin(), s.end()); }

// A transaction written field by field, as another system might.
struct Fields {
    // The length field 1.001 is missing here because record adds it. In 1.003 the first pair says
    // that one record follows, and the second that it is of Type-14 with IDC 01. A test that adds
    // or renumbers records must change this list too.
    std::string type1 = std::string("1.002:0500") + GS + "1.003:1" + US + "1" + RS + "14" + US + "01" + GS +
                        "1.004:TEST" + GS + "1.005:20240131" + GS + "1.007:DEST00001" + GS + "1.008:ORIG00001" + GS +
                        "1.009:20240131000001" + GS + "1.011:00.00" + GS + "1.012:00.00";
    // Describes 16 x 16 pixels of 8 bits without compression, so the image data must be exactly
    // 256 bytes.
    std::string type14Head = std::string("14.002:01") + GS + "14.003:0" + GS + "14.004:ORIG00001" + GS +
                             "14.005:20240131" + GS + "14.006:16" + GS + "14.007:16" + GS + "14.008:1" + GS +
                             "14.009:500" + GS + "14.010:500" + GS + "14.011:NONE" + GS + "14.012:8" + GS + "14.013:1";
    std::string data = std::string(256, 'x');
    std::string tag14 = "14.";

    // Each record led by its length, computed here by trying digit counts.
    static std::string record(const std::string& lengthTag, const std::string& rest) {
        // The length counts its own digits, the GS after them and the closing FS. With a
        // 6-character tag and a rest of 90, one digit gives 99 and two give 100, neither of which
        // fits; three give 101, which does.
        for (std::size_t digits = 1;; ++digits) {
            const std::size_t total = lengthTag.size() + digits + 1 + rest.size() + 1;
            if (std::to_string(total).size() == digits) return lengthTag + std::to_string(total) + GS + rest + FS;
        }
    }
    std::string file() const {
        return record("1.001:", type1) + record(tag14 + "001:", type14Head + GS + tag14 + "999:" + data);
    }
};

TEST(AnsiNist, RecordLengthsCountTheirOwnDigits) {
    const std::pair<std::size_t, std::size_t> cases[] = {{9, 11},     {97, 99},      {98, 101},
                                                         {997, 1001}, {9996, 10001}, {12520, 12525}};
    for (const auto& c : cases) EXPECT_EQ(an2k::recordLength(c.first), c.second) << c.first;
    // Every record length from the smallest up: the written length is the length.
    for (std::size_t size = 0; size < 20000; size += size < 1200 ? 1 : 97) {
        an2k::Record record{14, {{20, std::string(size, 'c')}}};
        std::string out;
        an2k::appendRecord(record, out);
        const std::size_t colon = out.find(':'), gs = out.find(GS);
        ASSERT_EQ(std::stoul(out.substr(colon + 1, gs - colon - 1)), out.size()) << size;
    }
}

TEST(AnsiNist, WriterFillsTheMandatoryFieldsOfBothRecords) {
    const GreyImage print = demoPrints().front().image;
    std::vector<unsigned char> file;
    std::string error;
    ASSERT_TRUE(encodeAnsiNistImage(print, options(AnsiNistImageCoding::Wsq, 7), file, error)) << error;
    const std::string t = text(file);
    const std::string type1 = t.substr(0, t.find(FS) + 1);
    EXPECT_EQ(type1, std::string("1.001:") + std::to_string(type1.size()) + GS + "1.002:0500" + GS + "1.003:1" + US +
                         "1" + RS + "14" + US + "01" + GS + "1.004:CAPT" + GS + "1.005:20240131" + GS +
                         "1.007:UNASSIGNED" + GS + "1.008:UNASSIGNED" + GS + "1.009:FutrDEMO0001-0001" + GS +
                         "1.011:00.00" + GS + "1.012:00.00" + FS);
    const std::string type14 = t.substr(type1.size());
    const std::string head = std::string(1, GS) + "14.002:01" + GS + "14.003:0" + GS + "14.004:UNASSIGNED" + GS +
                             "14.005:20240131" + GS + "14.006:320" + GS + "14.007:480" + GS + "14.008:1" + GS +
                             "14.009:500" + GS + "14.010:500" + GS + "14.011:WSQ20" + GS + "14.012:8" + GS +
                             "14.013:7" + GS + "14.999:";
    const std::size_t headAt = type14.find(GS);
    ASSERT_EQ(type14.compare(headAt, head.size(), head), 0) << type14.substr(0, 200);
    EXPECT_EQ(type14.substr(0, headAt), "14.001:" + std::to_string(type14.size()));
    EXPECT_EQ(type14.back(), FS);
    EXPECT_EQ(static_cast<unsigned char>(type14[headAt + head.size()]), 0xFF);

    AnsiNistFile read;
    ASSERT_TRUE(readAnsiNist(file, read, error)) << error;
    ASSERT_EQ(read.images.size(), 1u);
    EXPECT_EQ(read.images[0].fingerPositions, std::vector<int>{7});
    EXPECT_EQ(read.images[0].data.size(), type14.size() - headAt - head.size() - 1);
}

// Image data may contain the separator characters, so the reader has to go by the record length
// and not search for the next GS or FS.
TEST(AnsiNist, ImageBytesOfEveryValueReadBackExactly) {
    Fields fields;
    fields.data.clear();
    // Starting at 0x1D makes the first byte GS and the last one (255 + 0x1D) & 0xFF = 0x1C, which
    // is FS. The record therefore ends in two FS bytes, of which only the second is the
    // terminator.
    for (int i = 0; i < 256; ++i) fields.data += static_cast<char>((i + 0x1D) & 0xFF);  // ends in FS
    // Runs of separators in mid-data. Four bytes replace four, so the size stays at 256.
    fields.data.replace(10, 4, std::string(4, FS));
    fields.data.replace(20, 4, std::string(4, GS));
    AnsiNistFile read;
    std::string error;
    ASSERT_TRUE(readAnsiNist(bytes(fields.file()), read, error)) << error;
    ASSERT_EQ(read.images.size(), 1u);
    EXPECT_EQ(text(read.images[0].data), fields.data);
    GreyImage image;
    FingerDescription finger;
    ASSERT_TRUE(decodeAnsiNistImage(bytes(fields.file()), image, finger, error)) << error;
    EXPECT_EQ(text(image.pixels), fields.data);
    EXPECT_EQ(image.xResolution, 500);
    EXPECT_EQ(finger.fingerPosition, 1);
}

TEST(AnsiNist, ReaderToleratesShortTagsPlainIdcOptionalFieldsAndOtherTaggedRecords) {
    Fields fields;
    fields.type14Head.replace(0, 9, "14.2:1");
    fields.type14Head += std::string(1, GS) + "14.20:a comment" + GS + "14.022:1" + US + "3";
    AnsiNistFile read;
    std::string error;
    EXPECT_TRUE(readAnsiNist(bytes(fields.file()), read, error)) << error;

    // A user-defined Type-2 record listed before the image.
    Fields withType2;
    withType2.type1.replace(withType2.type1.find(std::string("1") + US + "1" + RS), 4,
                            std::string("1") + US + "2" + RS + "2" + US + "00" + RS);
    const std::string type2 = Fields::record("2.001:", std::string("2.002:00") + GS + "2.030:free text");
    const std::string file = withType2.file();
    const std::size_t afterType1 = file.find(FS) + 1;
    ASSERT_TRUE(readAnsiNist(bytes(file.substr(0, afterType1) + type2 + file.substr(afterType1)), read, error))
        << error;
    ASSERT_EQ(read.images.size(), 1u);
    EXPECT_EQ(text(read.images[0].data), withType2.data);
}

TEST(AnsiNist, ReaderRefusesDamagedFilesAndNamesTheProblem) {
    struct Case {
        const char* name;
        std::string file;
        const char* reason;
    };
    const std::string good = Fields().file();
    std::vector<Case> cases;
    cases.push_back({"truncated", good.substr(0, good.size() - 1), "remain"});
    std::string longer = good;
    longer.replace(longer.find("14.001:") + 7, 3,
                   std::to_string(std::stoi(good.substr(good.find("14.001:") + 7, 3)) + 1));
    cases.push_back({"length one too large", longer, "remain"});
    std::string shorter = good;
    shorter.replace(shorter.find("14.001:") + 7, 3,
                    std::to_string(std::stoi(good.substr(good.find("14.001:") + 7, 3)) - 1));
    cases.push_back({"length one too small", shorter, "file separator"});
    std::string noFs = good;
    noFs[noFs.find(FS)] = GS;
    cases.push_back({"FS replaced by GS", noFs, "file separator"});
    Fields wrongType;
    wrongType.type14Head.replace(wrongType.type14Head.find("14.003"), 2, "13");
    cases.push_back({"tag of another record type", wrongType.file(), "record type 13"});
    Fields missing;
    missing.type14Head.erase(missing.type14Head.find(std::string(1, GS) + "14.005"), 16);
    cases.push_back({"missing capture date", missing.file(), "14.5"});
    Fields notLast;
    notLast.data = std::string(256, 'x') + GS + "14.020:late";
    cases.push_back({"data not last", notLast.file(), "256"});
    Fields count;
    count.type1.replace(count.type1.find(std::string("1") + US + "1"), 3, std::string("1") + US + "2");
    cases.push_back({"record count", count.file(), "counts 2"});
    Fields idc;
    idc.type14Head.replace(0, 9, "14.002:02");
    cases.push_back({"IDC", idc.file(), "IDC 2"});
    Fields date;
    date.type1.replace(date.type1.find("20240131"), 8, "20230229");
    cases.push_back({"date", date.file(), "date"});
    Fields size;
    size.data.resize(255);
    cases.push_back({"pixel count", size.file(), "255 image bytes"});
    cases.push_back({"only Type-1", Fields::record("1.001:", Fields().type1), "lists 1 records, the file holds 0"});
    cases.push_back({"trailing bytes", good + "x", "record 3"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnsiNistFile read;
        std::string error;
        EXPECT_FALSE(readAnsiNist(bytes(c.file), read, error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

TEST(AnsiNist, WsqImagesMustMatchTheirRecord) {
    const GreyImage print = demoPrints().front().image;
    std::vector<unsigned char> file;
    std::string error;
    ASSERT_TRUE(encodeAnsiNistImage(print, options(AnsiNistImageCoding::Wsq), file, error)) << error;
    std::string t = text(file);
    // The replacement has the same length, so the record length still holds and only the width
    // disagrees with the one inside the WSQ data.
    t.replace(t.find("14.006:320"), 10, "14.006:321");
    AnsiNistFile read;
    EXPECT_FALSE(readAnsiNist(bytes(t), read, error));
    EXPECT_NE(error.find("WSQ frame 320 x 480"), std::string::npos) << error;
}

TEST(AnsiNist, WriterRefusesWhatTheFieldsCannotHold) {
    std::vector<unsigned char> file;
    std::string error;
    // The accepted image comes first as a control: the refusals below differ from it in one
    // respect each, such as a width of 9 instead of 10 or finger 11.
    EXPECT_TRUE(encodeAnsiNistImage(flatImage(10, 10, 7), options(AnsiNistImageCoding::Png), file, error)) << error;
    EXPECT_FALSE(encodeAnsiNistImage(flatImage(9, 10, 7), options(AnsiNistImageCoding::Png), file, error));
    EXPECT_FALSE(encodeAnsiNistImage(flatImage(10, 10, 7, 0), options(AnsiNistImageCoding::Png), file, error));
    EXPECT_FALSE(encodeAnsiNistImage(flatImage(10, 10, 7), options(AnsiNistImageCoding::Png, 11), file, error));
    AnsiNistOptions badDate = options(AnsiNistImageCoding::Png);
    badDate.date = "2024-01-31";
    EXPECT_FALSE(encodeAnsiNistImage(flatImage(10, 10, 7), badDate, file, error));
    AnsiNistOptions separator = options(AnsiNistImageCoding::Png);
    // Written as it stands, the GS would end field 1.009 after "a", and a reader would take "b"
    // for the start of the next field.
    separator.controlNumber = std::string("a") + GS + "b";
    EXPECT_FALSE(encodeAnsiNistImage(flatImage(10, 10, 7), separator, file, error));
}

// The finger position in 14.024 was written as 0 for an unknown finger,
// which NIST's checker refuses.
TEST(AnsiNist, QualityMetricIsLeftOutForAnUnknownFinger) {
    std::vector<unsigned char> file;
    std::string error;
    for (int finger : {0, 7}) {
        AnsiNistOptions o = options(AnsiNistImageCoding::Png, finger);
        o.finger.quality = 61;
        ASSERT_TRUE(encodeAnsiNistImage(flatImage(10, 10, 7), o, file, error)) << error;
        const std::string t = text(file);
        EXPECT_NE(t.find(std::string("14.013:") + std::to_string(finger) + GS), std::string::npos);
        EXPECT_EQ(t.find("14.024:") != std::string::npos, finger != 0) << finger;
        AnsiNistFile read;
        EXPECT_TRUE(readAnsiNist(file, read, error)) << error;
    }
}

// A control number taken from a file name in another language made the
// writer refuse with a message about agency identifiers.
TEST(AnsiNist, ControlNumbersComeFromASafeFormOfAnyName) {
    const std::pair<std::string, std::string> cases[] = {
        {"FutrDEMO0001-0001-20240131", "FutrDEMO0001-0001-20240131"},
        {"J\xC3\xBCrgen r\xC3\xA9sum\xC3\xA9", "J_rgen_r_sum_"},
        {"\xE6\x8C\x87\xE7\xBA\xB9", "__"},
        {std::string("a") + GS + "b:c", "a_b_c"},
        {"", "1"},
        {std::string(60, 'n'), std::string(40, 'n')},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(controlNumberFrom(c.first), c.second) << c.first;
        AnsiNistOptions o = options(AnsiNistImageCoding::Png);
        o.controlNumber = controlNumberFrom(c.first);
        std::vector<unsigned char> file;
        std::string error;
        EXPECT_TRUE(encodeAnsiNistImage(flatImage(10, 10, 7), o, file, error)) << error;
    }
    // A field the user gave is named when it cannot be written.
    AnsiNistOptions o = options(AnsiNistImageCoding::Png);
    o.parties.originatingAgency = "Z\xC3\xBCrich";
    std::vector<unsigned char> file;
    std::string error;
    EXPECT_FALSE(encodeAnsiNistImage(flatImage(10, 10, 7), o, file, error));
    EXPECT_NE(error.find("originating agency (1.008)"), std::string::npos) << error;
}

TEST(AnsiNist, OneTransactionHoldsEveryFingerWithItsPositionAndQuality) {
    const std::vector<NamedImage> prints = demoPrints();
    ASSERT_GE(prints.size(), 2u);
    const int positions[] = {2, 2, 7, 7, 1};
    std::vector<AnsiNistFingerImage> images;
    for (std::size_t i = 0; i < 5; ++i)
        images.push_back(AnsiNistFingerImage{prints[i % prints.size()].image,
                                             FingerDescription{positions[i], 60 + static_cast<int>(i)}});
    for (AnsiNistImageCoding coding : {AnsiNistImageCoding::Wsq, AnsiNistImageCoding::Png}) {
        std::vector<unsigned char> file;
        std::string error;
        ASSERT_TRUE(encodeAnsiNistTransaction(images, options(coding), file, error)) << error;
        EXPECT_NE(text(file).find(std::string("1.003:1") + US + "5" + RS + "14" + US + "01" + RS + "14" + US + "02" +
                                  RS + "14" + US + "03" + RS + "14" + US + "04" + RS + "14" + US + "05" + GS),
                  std::string::npos);
        AnsiNistFile read;
        ASSERT_TRUE(readAnsiNist(file, read, error)) << error;
        ASSERT_EQ(read.images.size(), 5u);
        for (std::size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(read.images[i].idc, static_cast<int>(i) + 1);
            EXPECT_EQ(read.images[i].fingerPositions, std::vector<int>{positions[i]});
            EXPECT_EQ(read.images[i].quality, 60 + static_cast<int>(i));
            EXPECT_EQ(read.images[i].width, images[i].image.width);
        }
    }
}

TEST(AnsiNist, ATransactionOfNoImagesOrMoreThanTheIdcCanNumberIsRefused) {
    std::vector<unsigned char> file;
    std::string error;
    EXPECT_FALSE(encodeAnsiNistTransaction({}, options(AnsiNistImageCoding::Png), file, error));
    EXPECT_NE(error.find("1 to 99"), std::string::npos) << error;
    std::vector<AnsiNistFingerImage> many(kMostAnsiNistImages, AnsiNistFingerImage{flatImage(10, 10, 7), {}});
    EXPECT_TRUE(encodeAnsiNistTransaction(many, options(AnsiNistImageCoding::Png), file, error)) << error;
    many.push_back(many.front());
    EXPECT_FALSE(encodeAnsiNistTransaction(many, options(AnsiNistImageCoding::Png), file, error));
    EXPECT_TRUE(file.empty());
    // One image the fields cannot hold refuses the whole transaction.
    many.resize(3);
    many[1].finger.fingerPosition = 11;
    EXPECT_FALSE(encodeAnsiNistTransaction(many, options(AnsiNistImageCoding::Png), file, error));
    EXPECT_TRUE(file.empty());
}

}  // namespace
