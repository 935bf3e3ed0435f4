// The figure in the records that have a place for it: the ISO/IEC 19794-4
// finger view's quality byte and the ANSI/NIST-ITL Type-14 quality metric,
// written and read back, and a damaged metric refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/records/AnsiNistTransaction.h"
#include "imaging/records/IsoRecord.h"

namespace {

GreyImage sample() {
    GreyImage image;
    image.width = 64;
    image.height = 80;
    image.xResolution = image.yResolution = 500;
    for (int i = 0; i < image.width * image.height; ++i) image.pixels.push_back(static_cast<unsigned char>(i * 7));
    return image;
}

FingerDescription finger(int quality) {
    FingerDescription f;
    f.fingerPosition = 2;
    f.quality = quality;
    return f;
}

AnsiNistOptions an2k(int quality) {
    AnsiNistOptions o;
    o.coding = AnsiNistImageCoding::Png;
    o.finger = finger(quality);
    o.date = "20261225";
    o.controlNumber = "Q1";
    return o;
}

const size_t kIsoQualityByte = 32 + 4 + 3;

TEST(QualityFields, IsoRecordCarriesTheFigureOrUndefined) {
    for (int quality : {0, 73, 100, kQualityNotComputed}) {
        std::vector<unsigned char> record;
        std::string error;
        ASSERT_TRUE(encodeFingerImageRecord(sample(), record, error, finger(quality))) << error;
        EXPECT_EQ(quality == kQualityNotComputed ? 254 : quality, record[kIsoQualityByte]);
        GreyImage back;
        FingerDescription read;
        ASSERT_TRUE(decodeFingerImageRecord(record, back, read, error)) << error;
        EXPECT_EQ(quality, read.quality);
    }
}

TEST(QualityFields, AnsiNistRecordCarriesTheFigureInItsQualityMetric) {
    for (int quality : {0, 73, 100}) {
        std::vector<unsigned char> file;
        std::string error;
        ASSERT_TRUE(encodeAnsiNistImage(sample(), an2k(quality), file, error)) << error;
        std::string text(file.begin(), file.end());
        EXPECT_NE(std::string::npos, text.find("14.024:2\x1f" + std::to_string(quality) +
                                               "\x1f"
                                               "0000\x1f"
                                               "1\x1d"));
        GreyImage back;
        FingerDescription read;
        ASSERT_TRUE(decodeAnsiNistImage(file, back, read, error)) << error;
        EXPECT_EQ(quality, read.quality);
    }
    std::vector<unsigned char> file;
    std::string error;
    ASSERT_TRUE(encodeAnsiNistImage(sample(), an2k(kQualityNotComputed), file, error)) << error;
    EXPECT_EQ(std::string::npos, std::string(file.begin(), file.end()).find("14.024:")) << "no figure, no metric";
    GreyImage back;
    FingerDescription read;
    ASSERT_TRUE(decodeAnsiNistImage(file, back, read, error)) << error;
    EXPECT_EQ(kQualityNotComputed, read.quality);
}

TEST(QualityFields, DamagedQualityMetricIsRefused) {
    std::vector<unsigned char> file;
    std::string error;
    ASSERT_TRUE(encodeAnsiNistImage(sample(), an2k(73), file, error)) << error;
    const std::string good =
        "14.024:2\x1f"
        "73\x1f"
        "0000\x1f"
        "1";
    // Each the same length, so that the record's length field still holds.
    for (const std::string& bad : {std::string("14.024:2\x1f"
                                               "7A\x1f"
                                               "0000\x1f"
                                               "1"),
                                   std::string("14.024:2\x1f"
                                               "73\x1f"
                                               "00G0\x1f"
                                               "1"),
                                   std::string("14.024:2\x1f"
                                               "73\x1f"
                                               "0000\x1f"
                                               "0"),
                                   std::string("14.024:2\x1f"
                                               "73\x1f"
                                               "00000"
                                               "1")}) {
        std::string text(file.begin(), file.end());
        size_t at = text.find(good);
        ASSERT_NE(std::string::npos, at);
        text.replace(at, good.size(), bad);
        GreyImage image;
        FingerDescription read;
        EXPECT_FALSE(decodeAnsiNistImage(std::vector<unsigned char>(text.begin(), text.end()), image, read, error));
        EXPECT_NE(std::string::npos, error.find("14.024")) << error;
    }
}

}  // namespace
