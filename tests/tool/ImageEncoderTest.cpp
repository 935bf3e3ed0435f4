// The two image encoders, read back by independent readers: the pixels come
// back unchanged and the resolution is recorded as given.
#include <gtest/gtest.h>

#include <stb_image.h>

#include "ImageFileReaders.h"
#include "imaging/records/IsoRecord.h"
#include "imaging/PngCodec.h"

namespace {

// Rows that differ, so that a transposed or flipped image shows.
GreyImage pattern(int width, int height, int resolution) {
    // For 7 x 5 the values run from 1 to 4 x 40 + 6 x 3 + 1 = 179, so none wraps round in a byte
    // and no two pixels are equal. Width and height differ as well, so swapping them shows. Larger
    // sizes may repeat values.
    GreyImage image{width, height, resolution, resolution, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.pixels.push_back(static_cast<unsigned char>(y * 40 + x * 3 + 1));
    return image;
}

TEST(ImageEncoders, PngDecodesToTheSamePixelsAndRecords500DpiAsPixelsPerMetre) {
    GreyImage image = pattern(7, 5, 500);
    std::vector<unsigned char> png;
    std::string error;
    ASSERT_TRUE(encodeGreyPng(image, png, error)) << error;

    int width = 0, height = 0, channels = 0;
    unsigned char* pixels =
        stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &width, &height, &channels, 0);
    ASSERT_NE(pixels, nullptr) << stbi_failure_reason();
    EXPECT_EQ(std::vector<unsigned char>(pixels, pixels + width * height * channels), image.pixels);
    stbi_image_free(pixels);
    EXPECT_EQ(width, 7);
    EXPECT_EQ(height, 5);
    EXPECT_EQ(channels, 1);

    PngResolution resolution = readPngResolution(png);
    ASSERT_TRUE(resolution.found) << resolution.problem;
    EXPECT_EQ(resolution.xPixelsPerUnit, 19685u);
    EXPECT_EQ(resolution.yPixelsPerUnit, 19685u);
    EXPECT_EQ(resolution.unit, 1);
}

TEST(ImageEncoders, PngDecoderReadsBackThePixelsAndTheResolution) {
    GreyImage image = pattern(7, 5, 1000);
    std::vector<unsigned char> png;
    std::string error;
    ASSERT_TRUE(encodeGreyPng(image, png, error)) << error;
    GreyImage decoded;
    ASSERT_TRUE(decodeGreyPng(png, decoded, error)) << error;
    EXPECT_EQ(decoded.width, 7);
    EXPECT_EQ(decoded.height, 5);
    // The file holds 39370 pixels per metre, which is 999.998 to the inch. The decoder has to
    // round; cutting off the fraction would give 999.
    EXPECT_EQ(decoded.xResolution, 1000);
    EXPECT_EQ(decoded.yResolution, 1000);
    EXPECT_EQ(decoded.pixels, image.pixels);

    // Half a file must be refused with a reason, although the first half starts with a correct
    // signature.
    png.resize(png.size() / 2);
    EXPECT_FALSE(decodeGreyPng(png, decoded, error));
    EXPECT_FALSE(error.empty());
}

TEST(ImageEncoders, IsoRecordHoldsTheHeadersOfTheLayoutAndThePixelsRowAfterRow) {
    GreyImage image = pattern(7, 5, 500);
    std::vector<unsigned char> bytes;
    std::string error;
    ASSERT_TRUE(encodeFingerImageRecord(image, bytes, error)) << error;
    FingerImageRecord record = readFingerImageRecord(bytes);
    ASSERT_TRUE(record.valid) << record.problem;
    EXPECT_EQ(record.recordLength, 32u + 14u + 35u);
    EXPECT_EQ(record.blockLength, 14u + 35u);
    EXPECT_EQ(record.captureDevice, 0);
    EXPECT_EQ(record.acquisitionLevel, 31);
    EXPECT_EQ(record.images, 1);
    EXPECT_EQ(record.scaleUnits, 1);
    for (int value : {record.xScanResolution, record.yScanResolution, record.xImageResolution, record.yImageResolution})
        EXPECT_EQ(value, 500);
    EXPECT_EQ(record.pixelDepth, 8);
    EXPECT_EQ(record.compression, 0);
    EXPECT_EQ(record.fingerPosition, 0);
    EXPECT_EQ(record.views, 1);
    EXPECT_EQ(record.viewNumber, 1);
    EXPECT_EQ(record.quality, 254);
    EXPECT_EQ(record.impression, 0);
    EXPECT_EQ(record.width, 7);
    EXPECT_EQ(record.height, 5);
    EXPECT_EQ(record.pixels, image.pixels);
}

// The record's dimension and resolution fields are 16 bits wide.
TEST(ImageEncoders, IsoRecordRefusesWhatItsFieldsCannotHold) {
    struct Case {
        GreyImage image;
        bool fits;
    };
    GreyImage widest{65535, 1, 500, 500, std::vector<unsigned char>(65535, 9)};
    GreyImage tooWide{65536, 1, 500, 500, std::vector<unsigned char>(65536, 9)};
    GreyImage noResolution = pattern(2, 2, 0);
    GreyImage hugeResolution = pattern(2, 2, 70000);
    for (const Case& c :
         {Case{widest, true}, Case{tooWide, false}, Case{noResolution, false}, Case{hugeResolution, false}}) {
        SCOPED_TRACE(c.image.width);
        std::vector<unsigned char> bytes;
        std::string error;
        EXPECT_EQ(encodeFingerImageRecord(c.image, bytes, error), c.fits);
        EXPECT_EQ(readFingerImageRecord(bytes).valid, c.fits) << error;
    }
}

}  // namespace
