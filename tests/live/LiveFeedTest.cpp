// The feed as pages see it: a snapshot that rebuilds the page, then events
// in order; what a page that fell behind gets; which images stay.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/PngCodec.h"
#include "tools/live/LiveFeed.h"

namespace {

GreyImage grey(int width, int height, unsigned char value) {
    return GreyImage{width, height, 500, 500,
                     std::vector<unsigned char>(static_cast<std::size_t>(width) * height, value)};
}

std::vector<std::string> texts(const std::vector<LiveEvent>& events) {
    std::vector<std::string> out;
    for (const LiveEvent& event : events) out.push_back(event.json);
    return out;
}

TEST(LiveFeed, SnapshotHoldsTheLatestOfEachKindAndEveryPrintInOrder) {
    LiveFeed feed;
    feed.scanner(LiveScanner{true, "FutrA", "FS80", "1"});
    feed.scanner(LiveScanner{true, "FutrB", "FS88", "2"});
    feed.instruction("place a finger on the scanner");
    for (unsigned n = 1; n <= 3; ++n) {
        LivePrint print;
        print.number = n;
        print.image = grey(20, 20, 100);
        print.quality = 50 + static_cast<int>(n);
        print.marks = {"mark " + std::to_string(n)};
        feed.print(print);
    }
    LiveFrame frame;
    frame.image = grey(20, 20, 0);
    frame.fakeFinger = true;
    frame.prompt = "use a real finger";
    feed.frame(frame);
    uint64_t last = 0;
    std::vector<std::string> snapshot = texts(feed.eventsAfter(LiveFeed::kSnapshot, last));
    ASSERT_EQ(snapshot.size(), 7u);
    EXPECT_EQ(last, 7u);
    EXPECT_EQ(snapshot[0], "{\"type\":\"reset\"}");
    EXPECT_NE(snapshot[1].find("\"sensor\":\"FutrB\""), std::string::npos);
    for (unsigned n = 1; n <= 3; ++n)
        EXPECT_NE(snapshot[1 + n].find("\"number\":" + std::to_string(n) + ",\"image\":\"data:image/png;base64,"),
                  std::string::npos);
    EXPECT_NE(snapshot[5].find("\"fake\":true"), std::string::npos);
    EXPECT_NE(snapshot[6].find("place a finger"), std::string::npos);

    EXPECT_TRUE(feed.eventsAfter(last, last).empty());
    feed.finger(false);
    std::vector<std::string> next = texts(feed.eventsAfter(7, last));
    EXPECT_EQ(next, std::vector<std::string>{"{\"type\":\"finger\",\"on\":false}"});
    EXPECT_EQ(last, 8u);
}

TEST(LiveFeed, APageThatFellBehindTheKeptEventsGetsTheSnapshotAgain) {
    LiveFeed feed;
    for (std::size_t i = 0; i < LiveFeed::kEventsKept + 5; ++i) feed.instruction("step " + std::to_string(i));
    uint64_t last = 0;
    std::vector<std::string> answer = texts(feed.eventsAfter(2, last));
    ASSERT_EQ(answer.size(), 2u);
    EXPECT_EQ(answer[0], "{\"type\":\"reset\"}");
    EXPECT_NE(answer[1].find("step " + std::to_string(LiveFeed::kEventsKept + 4)), std::string::npos);
    // Just inside what is kept: the events themselves.
    const uint64_t oldestKept = last - LiveFeed::kEventsKept + 1;
    EXPECT_EQ(feed.eventsAfter(oldestKept - 1, last).size(), LiveFeed::kEventsKept);
    // An id the feed never gave (a page of an earlier run) is a new start.
    EXPECT_EQ(texts(feed.eventsAfter(last + 100, last))[0], "{\"type\":\"reset\"}");
    // A page that saw an empty feed has seen everything up to id 0.
    LiveFeed fresh;
    EXPECT_EQ(texts(fresh.eventsAfter(LiveFeed::kSnapshot, last)), std::vector<std::string>{"{\"type\":\"reset\"}"});
    EXPECT_EQ(last, 0u);
    fresh.finger(true);
    EXPECT_EQ(texts(fresh.eventsAfter(0, last)), std::vector<std::string>{"{\"type\":\"finger\",\"on\":true}"});
}

// The PNG inside an event's data: URI, decoded.
GreyImage imageOf(const std::string& json) {
    const std::string key = "\"image\":\"data:image/png;base64,";
    const std::size_t at = json.find(key);
    GreyImage image;
    if (at == std::string::npos) return image;
    const std::string text = json.substr(at + key.size(), json.find('"', at + key.size()) - at - key.size());
    static const std::string kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<unsigned char> png;
    unsigned bits = 0;
    int count = 0;
    for (char c : text) {
        if (c == '=') break;
        bits = (bits << 6) | static_cast<unsigned>(kDigits.find(c));
        if ((count += 6) >= 8) {
            count -= 8;
            png.push_back(static_cast<unsigned char>(bits >> count));
        }
    }
    std::string error;
    EXPECT_TRUE(decodeGreyPng(png, image, error)) << error;
    return image;
}

TEST(LiveFeed, FramesTravelWholeAndPrintsAsHalfSizeThumbnails) {
    LiveFeed feed;
    LiveFrame frame;
    frame.image = grey(41, 61, 0);
    for (std::size_t i = 0; i < frame.image.pixels.size(); ++i) frame.image.pixels[i] = static_cast<unsigned char>(i);
    feed.frame(frame);
    LivePrint print;
    print.number = 9;
    print.image = grey(40, 60, 0);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 40; ++x)
            print.image.pixels[y * 40 + x] = static_cast<unsigned char>(y < 30 ? 10 : 200 + (x & 1));
    feed.print(print);
    uint64_t last = 0;
    const std::vector<LiveEvent> events = feed.eventsAfter(0, last);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(imageOf(events[0].json).pixels, frame.image.pixels);
    const GreyImage thumbnail = imageOf(events[1].json);
    ASSERT_EQ(thumbnail.width, 20);
    ASSERT_EQ(thumbnail.height, 30);
    EXPECT_EQ(thumbnail.pixels[0], 10);
    EXPECT_EQ(thumbnail.pixels[29 * 20], 201);  // the mean of 200 and 201, rounded
}

TEST(LiveFeed, TheSnapshotKeepsThumbnailsOfTheLatestPrintsOnlyAndTheLogStaysBounded) {
    LiveFeed feed;
    LiveFrame frame;
    frame.image = grey(320, 480, 0);
    std::mt19937 noise(7);
    for (unsigned char& pixel : frame.image.pixels) pixel = static_cast<unsigned char>(noise());
    LivePrint print;
    print.image = grey(320, 480, 90);
    const std::size_t prints = LiveFeed::kPrintImagesKept + 2;
    for (std::size_t n = 1; n <= prints; ++n) {
        print.number = static_cast<unsigned>(n);
        feed.print(print);
        feed.frame(frame);
    }
    uint64_t last = 0;
    const std::vector<LiveEvent> snapshot = feed.eventsAfter(LiveFeed::kSnapshot, last);
    ASSERT_EQ(snapshot.size(), 1 + prints + 1);
    EXPECT_NE(snapshot[1].json.find("\"number\":1,\"image\":null"), std::string::npos);
    EXPECT_NE(snapshot[2].json.find("\"number\":2,\"image\":null"), std::string::npos);
    EXPECT_NE(snapshot[3].json.find("\"number\":3,\"image\":\"data:"), std::string::npos);
    // 300 frames of noise, over 200 KB each as text, are far more than the
    // log keeps: a page that missed the first ones starts over.
    ASSERT_GT(frame.image.pixels.size() * prints, LiveFeed::kEventBytesKept);
    EXPECT_EQ(feed.eventsAfter(1, last)[0].json, "{\"type\":\"reset\"}");
    EXPECT_EQ(feed.eventsAfter(last - 6, last).size(), 6u);
}

}  // namespace
