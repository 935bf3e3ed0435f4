// The scanner's image size record decides the frame buffer handed to the
// host, so a record that cannot describe a real frame must not get a device
// identified: it is treated as an unreadable image size (close, retry).
#include "EngineFixture.h"

namespace {
struct ImageSizeCase {
    const char* name;
    int32_t width;
    int32_t height;
    int32_t imageSize;
    bool accepted;
};

constexpr int32_t kSixteenMiB = 16 * 1024 * 1024;

const ImageSizeCase kCases[] = {
    {"Exact", 320, 480, 320 * 480, true},
    {"LargerThanTheImage", 320, 480, 320 * 480 + 100, true},
    {"SixteenMiB", 4096, 4096, kSixteenMiB, true},
    {"ZeroWidth", 0, 480, 320 * 480, false},
    {"ZeroHeight", 320, 0, 320 * 480, false},
    {"NegativeWidth", -320, 480, 320 * 480, false},
    {"SmallerThanTheImage", 320, 480, 320 * 480 - 1, false},
    {"AboveSixteenMiB", 320, 480, kSixteenMiB + 1, false},
    // 65536 x 65537 wraps to 65536 in 32 bits.
    {"ProductOverflowingThirtyTwoBits", 65536, 65537, 65536, false},
};

class ImageSizeTest : public EngineTest, public ::testing::WithParamInterface<ImageSizeCase> {};

TEST_P(ImageSizeTest, OnlyARecordDescribingARealFrameGetsTheDeviceIdentified) {
    const ImageSizeCase& c = GetParam();
    EmuDevice device = makeDevice(5, "SIZE0001");
    device.width = c.width;
    device.height = c.height;
    device.imageSize = c.imageSize;
    attach(device);
    initialize();

    if (c.accepted) {
        EXPECT_TRUE(waitForPlugged());
        return;
    }
    ASSERT_TRUE(waitUntil([&] {
        return emu.emuCallCount("ftrScanOpenDevice") >= 3 && emu.emuCallCount("ftrScanCloseDevice") >= 3;
    })) << "the open is retried, closing the device each time";
    for (uint32_t pause : pauses()) EXPECT_EQ(pause, 100u) << "each retry follows the open's pause";
    EXPECT_TRUE(timeline.snapshot().empty()) << "no plugged event";
    EXPECT_EQ(emu.emuCallCount("ftrScanGetDeviceInfo"), 0);
    EXPECT_TRUE(loggedCalls().empty()) << "nothing is configured";
}

INSTANTIATE_TEST_SUITE_P(SizeRecords, ImageSizeTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ImageSizeCase>& info) {
                             return std::string(info.param.name);
                         });
}  // namespace
