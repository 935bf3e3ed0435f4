// Every format, encoded and decoded: the emulator's prints and synthetic
// patterns down to the smallest size each format allows. PNG, ISO records
// and ANSI/NIST-ITL with PNG give the pixels back; WSQ stays within its goals.
#include <gtest/gtest.h>

#include <cstdint>

#include <algorithm>
#include <functional>

#include "TestImages.h"
#include "imaging/records/AnsiNistTransaction.h"
#include "imaging/records/IsoRecord.h"
#include "imaging/PngCodec.h"
#include "imaging/wsq/WsqCodec.h"

namespace {

// smallestSide is the least width and height the encoder has to accept, and lossless chooses exact
// pixel comparison over a quality floor. Both functions return false and explain themselves in the
// last argument when they refuse.
struct Codec {
    std::string name;
    int smallestSide;
    bool lossless;
    std::function<bool(const GreyImage&, std::vector<unsigned char>&, std::string&)> encode;
    std::function<bool(const std::vector<unsigned char>&, GreyImage&, std::string&)> decode;
};

// The fixed date and control number keep the encoder's input the same on each run.
AnsiNistOptions an2kOptions(AnsiNistImageCoding coding) {
    AnsiNistOptions o;
    o.coding = coding;
    o.date = "20261225";
    o.controlNumber = "T1";
    return o;
}

std::vector<Codec> codecs() {
    FingerDescription ignored;
    auto isoDecode = [](const std::vector<unsigned char>& b, GreyImage& i, std::string& e) {
        FingerDescription f;
        return decodeFingerImageRecord(b, i, f, e);
    };
    auto an2kDecode = [](const std::vector<unsigned char>& b, GreyImage& i, std::string& e) {
        FingerDescription f;
        return decodeAnsiNistImage(b, i, f, e);
    };
    IsoImageCoding wsqInIso;
    wsqInIso.kind = IsoImageCoding::Wsq;
    return {
        {"PNG", 1, true, encodeGreyPng, decodeGreyPng},
        {"ISO", 1, true,
         [](const GreyImage& i, std::vector<unsigned char>& b, std::string& e) {
             return encodeFingerImageRecord(i, b, e);
         },
         isoDecode},
        {"ISO with WSQ", kSmallestWsqSide, false,
         [wsqInIso](const GreyImage& i, std::vector<unsigned char>& b, std::string& e) {
             return encodeFingerImageRecord(i, b, e, FingerDescription(), wsqInIso);
         },
         isoDecode},
        {"WSQ", kSmallestWsqSide, false,
         [](const GreyImage& i, std::vector<unsigned char>& b, std::string& e) { return encodeWsq(i, b, e); },
         decodeWsq},
        {"AN2K with PNG", kSmallestAnsiNistSide, true,
         [](const GreyImage& i, std::vector<unsigned char>& b, std::string& e) {
             return encodeAnsiNistImage(i, an2kOptions(AnsiNistImageCoding::Png), b, e);
         },
         an2kDecode},
        {"AN2K with WSQ", kSmallestWsqSide, false,
         [](const GreyImage& i, std::vector<unsigned char>& b, std::string& e) {
             return encodeAnsiNistImage(i, an2kOptions(AnsiNistImageCoding::Wsq), b, e);
         },
         an2kDecode},
    };
}

// Patterns at the format's smallest size, at odd sizes and at a print's size.
std::vector<NamedImage> patterns(int smallest) {
    std::vector<NamedImage> images;
    const std::pair<int, int> sizes[] = {{smallest, smallest},
                                         {smallest + 1, smallest + 2},
                                         {smallest + 65, smallest + 3},
                                         {320, 480}};
    for (const auto& s : sizes) {
        const std::string size = " " + std::to_string(s.first) + "x" + std::to_string(s.second);
        images.push_back({"flat" + size, flatImage(s.first, s.second, 77)});
        images.push_back({"stripes" + size, stripesImage(s.first, s.second, 3)});
        images.push_back({"noise" + size, noiseImage(s.first, s.second, 17)});
        images.push_back({"ridges" + size, ridgeImage(s.first, s.second, 23)});
    }
    return images;
}

TEST(RoundTrip, EveryFormatGivesBackPrintsAndPatterns) {
    const std::vector<NamedImage> prints = demoPrints();
    for (const Codec& codec : codecs()) {
        std::vector<NamedImage> images = patterns(codec.smallestSide);
        images.insert(images.end(), prints.begin(), prints.end());
        for (const NamedImage& named : images) {
            SCOPED_TRACE(codec.name + ", " + named.name);
            std::vector<unsigned char> bytes;
            std::string error;
            // ASSERT, because without bytes there is nothing to decode. It ends the whole test, so
            // the codecs after a failing one are not tried.
            ASSERT_TRUE(codec.encode(named.image, bytes, error)) << error;
            GreyImage back;
            ASSERT_TRUE(codec.decode(bytes, back, error)) << error;
            EXPECT_EQ(back.width, named.image.width);
            EXPECT_EQ(back.height, named.image.height);
            EXPECT_EQ(back.xResolution, 500);
            EXPECT_EQ(back.yResolution, 500);
            // rfind with position 0 can match only at the start, so this is a prefix test. It
            // relies on the names that demoPrints gives.
            const bool isPrint = named.name.rfind("demo", 0) == 0;
            // A flat image has to survive even the lossy codecs unchanged. For lossy stripes,
            // noise and ridges only the size and resolution checks above apply.
            if (codec.lossless || named.name.rfind("flat", 0) == 0) {
                EXPECT_EQ(back.pixels, named.image.pixels);
            } else if (isPrint) {
                // 28 dB corresponds to an RMSE of about 10.2 grey levels: 255 / 10^(28/20) = 255 /
                // 25.1.
                EXPECT_GE(psnr(named.image, back), 28.0);
            }
        }
    }
}

TEST(RoundTrip, EachFormatRefusesImagesBelowItsSmallestSize) {
    for (const Codec& codec : codecs()) {
        // With a minimum of 1 the width below would be 0, an empty image rather than a small one.
        if (codec.smallestSide <= 1) continue;
        SCOPED_TRACE(codec.name);
        std::vector<unsigned char> bytes;
        std::string error;
        // Only the width is too small; one short side has to be enough for a refusal.
        EXPECT_FALSE(codec.encode(flatImage(codec.smallestSide - 1, codec.smallestSide, 5), bytes, error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(RoundTrip, RecordsKeepTheFingerPositionAndTheQualityByte) {
    const GreyImage print = demoPrints().front().image;
    FingerDescription finger;
    finger.fingerPosition = 6;
    finger.quality = 73;
    std::vector<unsigned char> iso;
    std::string error;
    ASSERT_TRUE(encodeFingerImageRecord(print, iso, error, finger)) << error;
    GreyImage back;
    FingerDescription read;
    ASSERT_TRUE(decodeFingerImageRecord(iso, back, read, error)) << error;
    EXPECT_EQ(read.fingerPosition, 6);
    EXPECT_EQ(read.quality, 73);

    AnsiNistOptions o = an2kOptions(AnsiNistImageCoding::Png);
    // The ANSI/NIST encoder takes the description inside its options, not as an argument of its
    // own.
    o.finger = finger;
    std::vector<unsigned char> an2k;
    ASSERT_TRUE(encodeAnsiNistImage(print, o, an2k, error)) << error;
    ASSERT_TRUE(decodeAnsiNistImage(an2k, back, read, error)) << error;
    EXPECT_EQ(read.fingerPosition, 6);
}

TEST(RoundTrip, DamagedIsoRecordsAndPngFilesAreRefusedWithAReason) {
    const GreyImage print = demoPrints().front().image;
    std::vector<unsigned char> iso, png;
    std::string error;
    IsoImageCoding wsq;
    wsq.kind = IsoImageCoding::Wsq;
    ASSERT_TRUE(encodeFingerImageRecord(print, iso, error, FingerDescription(), wsq)) << error;
    ASSERT_TRUE(encodeGreyPng(print, png, error)) << error;
    GreyImage back;
    FingerDescription finger;
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        bool png;
        const char* reason;
    };
    std::vector<Case> cases;
    cases.push_back(
        {"truncated record", std::vector<unsigned char>(iso.begin(), iso.end() - 1), false, "record length"});
    std::vector<unsigned char> block = iso;
    block[33] = 0x7F;  // block length far past the end
    cases.push_back({"block length", block, false, "block length"});
    std::vector<unsigned char> compression = iso;
    compression[29] = 3;
    cases.push_back({"JPEG", compression, false, "compression 3"});
    std::vector<unsigned char> width = iso;
    width[32 + 10] ^= 1;
    cases.push_back({"width", width, false, "the record says"});
    std::vector<unsigned char> wsqDamage = iso;
    wsqDamage[46] = 0;
    cases.push_back({"WSQ", wsqDamage, false, "WSQ image is damaged"});
    cases.push_back({"short", std::vector<unsigned char>(iso.begin(), iso.begin() + 40), false, "headers"});
    cases.push_back({"PNG cut", std::vector<unsigned char>(png.begin(), png.begin() + 100), true, "PNG"});
    cases.push_back({"not PNG", iso, true, "PNG"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.png ? decodeGreyPng(c.bytes, back, error)
                           : decodeFingerImageRecord(c.bytes, back, finger, error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

// An empty image-data chunk is legal PNG; stb, handed one first, copies from
// a buffer it has not allocated yet (caught by the sanitizer build).
TEST(RoundTrip, PngWithAnEmptyFirstImageDataChunkDecodesAsWithout) {
    const GreyImage print = demoPrints().front().image;
    std::vector<unsigned char> png;
    std::string error;
    ASSERT_TRUE(encodeGreyPng(print, png, error)) << error;
    const unsigned char kIdat[4] = {'I', 'D', 'A', 'T'};
    auto firstData = std::search(png.begin(), png.end(), kIdat, kIdat + 4);
    ASSERT_NE(firstData, png.end());
    // length 0, "IDAT", and the CRC of the type alone
    const unsigned char emptyChunk[12] = {0, 0, 0, 0, 'I', 'D', 'A', 'T', 0x35, 0xAF, 0x06, 0x1E};
    // A chunk begins with its four-byte length, ahead of the type the search found, so the new
    // chunk goes in four bytes earlier. The insert invalidates firstData.
    png.insert(firstData - 4, emptyChunk, emptyChunk + 12);
    GreyImage back;
    ASSERT_TRUE(decodeGreyPng(png, back, error)) << error;
    EXPECT_EQ(back.pixels, print.pixels);
    EXPECT_EQ(back.xResolution, print.xResolution);
}

}  // namespace

namespace {

// Before, a record declaring 2 or 255 images, or with bytes after its one
// image, read as its first image; scale units other than 1 and 2 gave no
// resolution, which the output file was then blamed for.
TEST(RoundTrip, IsoRecordsOfOtherImageCountsTrailingBytesOrUnknownUnitsAreRefused) {
    const GreyImage print = demoPrints().front().image;
    std::vector<unsigned char> iso;
    std::string error;
    ASSERT_TRUE(encodeFingerImageRecord(print, iso, error)) << error;
    auto setLength = [](std::vector<unsigned char>& r) {
        const uint64_t size = r.size();
        for (int i = 0; i < 6; ++i)
            r[8 + static_cast<std::size_t>(i)] = static_cast<unsigned char>(size >> (40 - 8 * i));
    };
    std::vector<unsigned char> two = iso, many = iso, trailing = iso, units = iso, none = iso;
    two[18] = 2;
    many[18] = 255;
    none[18] = 0;
    trailing.insert(trailing.end(), {1, 2, 3});
    setLength(trailing);
    units[19] = 3;
    const struct {
        const char* name;
        const std::vector<unsigned char>& bytes;
        const char* reason;
    } cases[] = {
        {"two images", two, "it holds 2 finger images (byte 18)"},
        {"255 images", many, "it holds 255 finger images"},
        {"no image", none, "it holds 0 finger images"},
        {"bytes after the image", trailing, "3 bytes follow its image block (from byte 153646)"},
        {"scale units 3", units, "its scale units (byte 19) are 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GreyImage back;
        FingerDescription finger;
        EXPECT_FALSE(decodeFingerImageRecord(c.bytes, back, finger, error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    std::vector<unsigned char> perCentimetre = iso;
    perCentimetre[19] = 2;
    for (std::size_t at : {20u, 22u, 24u, 26u}) {
        perCentimetre[at] = 0;
        perCentimetre[at + 1] = 197;
    }
    GreyImage back;
    FingerDescription finger;
    ASSERT_TRUE(decodeFingerImageRecord(perCentimetre, back, finger, error)) << error;
    EXPECT_EQ(back.xResolution, 500);
}

}  // namespace
