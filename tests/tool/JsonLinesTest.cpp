// The JSON Lines writer every --json command uses: what it promises of
// strings, numbers and times, checked on the text it writes.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <sstream>
#include <string>

#include "tools/cli/JsonLines.h"

namespace {

std::chrono::system_clock::time_point at(long long milliseconds) {
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(milliseconds));
}

TEST(ToolJsonLines, StringsAreEscapedAndBrokenUtf8BecomesTheReplacementCharacter) {
    const struct {
        std::string text, json;
    } cases[] = {
        {"plain", "\"plain\""},
        {"quote \" and backslash \\", "\"quote \\\" and backslash \\\\\""},
        {"tab\tline\nnul" + std::string(1, '\0') + "del\x7f", "\"tab\\u0009line\\u000anul\\u0000del\\u007f\""},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x91\x8d", "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x91\x8d\""},
        {"lone \xff byte", "\"lone \xef\xbf\xbd byte\""},
        {"cut \xe2\x82", "\"cut \xef\xbf\xbd\xef\xbf\xbd\""},
        {"overlong \xc0\xaf", "\"overlong \xef\xbf\xbd\xef\xbf\xbd\""},
        {"surrogate \xed\xa0\x80", "\"surrogate \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(jsonString(c.text), c.json);
    }
}

TEST(ToolJsonLines, TimesAreUtcIso8601WithMilliseconds) {
    EXPECT_EQ(isoTime(at(0)), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(isoTime(at(1798156800123LL)), "2026-12-25T00:00:00.123Z");
    EXPECT_EQ(isoTime(at(951782400000LL)), "2000-02-29T00:00:00.000Z");
    EXPECT_EQ(isoTime(at(-1)), "1969-12-31T23:59:59.999Z");
}

TEST(ToolJsonLines, AnObjectIsOneLineOpeningWithItsTypeAndTime) {
    std::ostringstream out;
    JsonLines json(out);
    JsonObject nested;
    nested.field("value", "x");
    ASSERT_TRUE(json.write(JsonObject("image", at(0))
                               .field("number", 3)
                               .field("size", static_cast<size_t>(7))
                               .field("fake", false)
                               .field("quality", 0.1)
                               .field("huge", 1e300)
                               .field("nan", std::nan(""))
                               .null("none")
                               .field("files", std::vector<std::string>{"a b", "c"})
                               .field("answer", nested)));
    EXPECT_EQ(out.str(),
              "{\"type\":\"image\",\"time\":\"1970-01-01T00:00:00.000Z\",\"number\":3,\"size\":7,\"fake\":false,"
              "\"quality\":0.1,\"huge\":1e+300,\"nan\":null,\"none\":null,\"files\":[\"a b\",\"c\"],"
              "\"answer\":{\"value\":\"x\"}}\n");
}

TEST(ToolJsonLines, AFailedStreamIsReported) {
    std::ostringstream out;
    out.setstate(std::ios::badbit);
    EXPECT_FALSE(JsonLines(out).write(JsonObject("exit")));
}

}  // namespace
