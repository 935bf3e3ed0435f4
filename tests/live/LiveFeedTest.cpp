// The feed as pages see it: a snapshot that rebuilds the page, then events
// in order; what a page that fell behind gets; which images stay.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/live/JsonText.h"
#include "tools/live/LiveFeed.h"

namespace {

GreyImage grey(int width, int height, unsigned char value) {
    return GreyImage{width, height, 500, 500, std::vector<unsigned char>(static_cast<std::size_t>(width) * height, value)};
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
        EXPECT_NE(snapshot[1 + n].find("\"number\":" + std::to_string(n) + ",\"image\":\"print/" + std::to_string(n)),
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

TEST(LiveFeed, KeepsTheLatestFramesWholeAndPrintsAsHalfSizeThumbnails) {
    LiveFeed feed;
    LiveFrame frame;
    frame.image = grey(40, 60, 128);
    for (std::size_t i = 0; i < LiveFeed::kFramesKept + 2; ++i) feed.frame(frame);
    std::vector<unsigned char> png;
    EXPECT_FALSE(feed.image("frame/2.png", png));
    EXPECT_TRUE(feed.image("frame/3.png", png));
    EXPECT_TRUE(feed.image("frame/" + std::to_string(LiveFeed::kFramesKept + 2) + ".png", png));
    // PNG's header records the size: 40 x 60 whole.
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png[19], 40);
    EXPECT_EQ(png[23], 60);

    LivePrint print;
    print.number = 9;
    print.image = grey(40, 60, 128);
    feed.print(print);
    ASSERT_TRUE(feed.image("print/9.png", png));
    EXPECT_EQ(png[19], 20);
    EXPECT_EQ(png[23], 30);
    EXPECT_FALSE(feed.image("print/8.png", png));
}

TEST(LiveFeed, AnImageWithoutPixelsIsAnnouncedWithoutAFile) {
    LiveFeed feed;
    LiveFrame frame;  // a size the plug-in reported with no usable pixels
    frame.image.width = 320;
    frame.image.height = 480;
    feed.frame(frame);
    uint64_t last = 0;
    EXPECT_NE(feed.eventsAfter(LiveFeed::kSnapshot, last)[1].json.find("\"image\":null"), std::string::npos);
    std::vector<unsigned char> png;
    EXPECT_FALSE(feed.image("frame/1.png", png));
}

TEST(JsonText, EscapesWhatJsonAndAPageNeedAndReplacesBytesThatAreNotUtf8) {
    const struct {
        std::string text, json;
    } cases[] = {
        {"plain", "\"plain\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"line\nnext\ttab\r", "\"line\\nnext\\ttab\\r\""},
        {std::string("nul\0bell\x07", 9), "\"nul\\u0000bell\\u0007\""},
        {"</script>", "\"\\u003c/script\\u003e\""},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x91\x8d", "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x91\x8d\""},
        {"\xff\xfe", "\"\\ufffd\\ufffd\""},
        {"\xc3", "\"\\ufffd\""},                     // cut short
        {"\xc0\xaf", "\"\\ufffd\\ufffd\""},          // overlong
        {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},  // a surrogate
    };
    for (const auto& c : cases) EXPECT_EQ(jsonString(c.text), c.json) << c.text;
    EXPECT_EQ(jsonStrings({}), "[]");
    EXPECT_EQ(jsonStrings({"a", "b"}), "[\"a\",\"b\"]");
}

}  // namespace
