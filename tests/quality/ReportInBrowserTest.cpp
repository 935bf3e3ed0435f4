// The capture report as a person sees it: a capture folder's index.html
// opened from disk in headless Chromium, and its screenshot searched for the
// image table's header and the framed thumbnails, one per image, each framed
// in the colour of its verdict and showing its print.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <stb_image.h>
#include <unistd.h>

#include "support/FreshFolder.h"
#include "ToolRun.h"

namespace {

struct Colour {
    int r, g, b;
};
// The report's colours: table headers, and the frames of a good print, a
// poor one and a fake finger.
const Colour kHeader{0x1f, 0x3a, 0x5f};
const Colour kGood{0x2e, 0x7d, 0x32};
const Colour kPoor{0xe6, 0x51, 0x00};
const Colour kFake{0xc6, 0x28, 0x28};
const int kFrame = 4;
const int kThumbnailWidth = 106, kThumbnailHeight = 160;

class Screenshot {
public:
    explicit Screenshot(const std::string& path) { pixels_ = stbi_load(path.c_str(), &width_, &height_, nullptr, 3); }
    ~Screenshot() { stbi_image_free(pixels_); }
    Screenshot(const Screenshot&) = delete;
    Screenshot& operator=(const Screenshot&) = delete;

    bool loaded() const { return pixels_ != nullptr; }
    int width() const { return width_; }
    int height() const { return height_; }
    const unsigned char* at(int x, int y) const { return pixels_ + 3 * (static_cast<size_t>(y) * width_ + x); }
    bool is(int x, int y, Colour c) const {
        const unsigned char* p = at(x, y);
        return std::abs(p[0] - c.r) <= 8 && std::abs(p[1] - c.g) <= 8 && std::abs(p[2] - c.b) <= 8;
    }
    // The longest run of the colour along row y.
    int run(int y, Colour c) const {
        int best = 0, current = 0;
        for (int x = 0; x < width_; ++x) {
            current = is(x, y, c) ? current + 1 : 0;
            best = std::max(best, current);
        }
        return best;
    }

private:
    int width_ = 0, height_ = 0;
    unsigned char* pixels_ = nullptr;
};

struct Box {
    int x, y;
};

// Thumbnail frames: the top-left corners where a frame's full top edge and
// left edge, in the colour, start.
std::vector<Box> framesOf(const Screenshot& shot, Colour c) {
    const int outerWidth = kThumbnailWidth + 2 * kFrame, outerHeight = kThumbnailHeight + 2 * kFrame;
    std::vector<Box> frames;
    for (int y = 0; y + outerHeight <= shot.height(); ++y)
        for (int x = 0; x + outerWidth <= shot.width(); ++x) {
            if (!shot.is(x, y, c) || (x > 0 && shot.is(x - 1, y, c)) || (y > 0 && shot.is(x, y - 1, c))) continue;
            bool edges = true;
            for (int i = 0; i < outerWidth && edges; ++i)
                edges = shot.is(x + i, y, c) && shot.is(x + i, y + outerHeight - 1, c);
            for (int j = 0; j < outerHeight && edges; ++j)
                edges = shot.is(x, y + j, c) && shot.is(x + outerWidth - 1, y + j, c);
            if (edges) frames.push_back(Box{x, y});
        }
    return frames;
}

// Inside the frame: grey pixels only, and their spread, which a print has
// and a missing image does not.
bool greyInside(const Screenshot& shot, Box frame, int& deviation) {
    long long sum = 0, squares = 0, n = 0;
    for (int y = frame.y + kFrame; y < frame.y + kFrame + kThumbnailHeight; ++y)
        for (int x = frame.x + kFrame; x < frame.x + kFrame + kThumbnailWidth; ++x) {
            const unsigned char* p = shot.at(x, y);
            if (std::abs(p[0] - p[1]) > 2 || std::abs(p[1] - p[2]) > 2) return false;
            sum += p[0];
            squares += p[0] * p[0];
            ++n;
        }
    deviation = static_cast<int>(std::sqrt(static_cast<double>(squares * n - sum * sum)) / static_cast<double>(n));
    return true;
}

std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string chromium() {
    const char* setting = std::getenv("ZOCAP_CHROMIUM");
    return setting && *setting ? setting : ZOCAP_CHROMIUM;
}

TEST(ReportInBrowser, ShowsTheImageTableWithAFramedThumbnailForEachImage) {
    const std::filesystem::path directory = freshFolder(ZOCAP_TEST_OUTPUT_ROOT, "browser");
    std::filesystem::create_directories(directory / "profile");
    setenv("ZOCAP_EMULATOR_SCENARIO", ZOCAP_POOR_TOUCH_SCENARIO, 1);
    ToolRun run = runTool({"capture", "--touches", "2", "--timeout", "60", "--min-quality", "50", "--out",
                           (directory / "capture").string(), "--plugin", ZOCAP_TEST_PLUGIN, "--scanner-lib",
                           ZOCAP_TEST_SCANNER_LIBRARY},
                          (directory / "output.txt").string());
    ASSERT_EQ(0, run.exitCode) << run.output;

    std::filesystem::path screenshot = directory / "screenshot.png";
    std::string command = "timeout 120 " + quote(chromium()) +
                          " --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking"
                          " --disable-component-update --disable-sync --user-data-dir=" +
                          quote((directory / "profile").string()) + (geteuid() == 0 ? " --no-sandbox" : "") +
                          " --hide-scrollbars --force-device-scale-factor=1 --window-size=1400,4000 --screenshot=" +
                          quote(screenshot.string()) + " " +
                          quote("file://" + (directory / "capture" / "index.html").string()) + " > " +
                          quote((directory / "chromium.txt").string()) + " 2>&1";
    ASSERT_EQ(0, std::system(command.c_str())) << command;
    Screenshot shot(screenshot.string());
    ASSERT_TRUE(shot.loaded()) << screenshot;

    int headerRows = 0, firstHeaderRow = -1;
    for (int y = 0; y < shot.height(); ++y)
        if (shot.run(y, kHeader) >= 500) {
            ++headerRows;
            if (firstHeaderRow < 0) firstHeaderRow = y;
        }
    EXPECT_GE(headerRows, 20) << "no table header seen";

    std::vector<Box> good = framesOf(shot, kGood), poor = framesOf(shot, kPoor), fake = framesOf(shot, kFake);
    ASSERT_EQ(2u, good.size());
    ASSERT_EQ(1u, poor.size());
    // A fake finger's image comes at every pass while it lies on the glass.
    ASSERT_GE(fake.size(), 1u);
    // Rows of one table, in the order the images came: good, poor, fake, good.
    std::vector<Box> order = {good[0], poor[0]};
    order.insert(order.end(), fake.begin(), fake.end());
    order.push_back(good[1]);
    for (size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(order[0].x, order[i].x) << "thumbnail " << i + 1 << " is out of the image column";
        if (i > 0) {
            EXPECT_GT(order[i].y, order[i - 1].y + kThumbnailHeight) << "thumbnail " << i + 1;
        }
        EXPECT_GT(order[i].y, firstHeaderRow) << "thumbnail " << i + 1 << " above the table";
        int deviation = 0;
        ASSERT_TRUE(greyInside(shot, order[i], deviation)) << "thumbnail " << i + 1 << " is not a grey picture";
        if (i >= 2 && i + 1 < order.size()) EXPECT_EQ(0, deviation) << "the fake finger's image is all zero";
        else EXPECT_GT(deviation, 5) << "thumbnail " << i + 1 << " shows no print";
    }
}

}  // namespace
