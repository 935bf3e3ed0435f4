// A log line as the tracer builds it: one line whatever the library wrote
// into a record, and never longer than its buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tracer/TraceLine.h"

namespace {

// Builds log lines from arguments or plain text and compares the finished bytes exactly. Each test
// fills a TraceLine through add or addArguments and then ends it once through this helper, which
// copies by the returned size. Finishing supplies the closing newline, so the expected texts
// include it.
std::string finished(TraceLine& line) {
    size_t size = 0;
    const char* text = line.finish(size);
    return std::string(text, size);
}

TEST(TraceLine, SerialNumberBytesCannotStartANewLine) {
    char serial[kSerialNumberBufferSize];
    std::memset(serial, 'A', sizeof serial);  // no terminator within the 50 bytes
    std::memcpy(serial, "ab\n2026 \"x\"\\\x01\xff", 14);
    TraceLine line;
    line.addArguments("(FtrHandle device, char* buffer50)", reinterpret_cast<FtrHandle>(0x10), serial);
    const std::string text = finished(line);
    EXPECT_EQ(
        text, "(device=0x10, buffer50=0x" +
                  [&] {
                      char address[32];
                      std::snprintf(address, sizeof address, "%llx",
                                    static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(serial)));
                      return std::string(address);
                  }() +
                  " \"ab\\x0a2026 \\x22x\\x22\\x5c\\x01\\xff" + std::string(36, 'A') + "\")\n");
    EXPECT_EQ(text.find('\n'), text.size() - 1);
}

TEST(TraceLine, ALineTooLongIsCutAndMarked) {
    TraceLine line;
    const std::string long_(3000, 'x');
    line.add("%s", "start ");
    line.add("%s", long_.c_str());
    // Added after the cut, this must leave no trace, or text would follow the "..." mark.
    line.add("%s", " never seen");
    const std::string text = finished(line);
    EXPECT_EQ(text.size(), TraceLine::kCapacity);
    EXPECT_EQ(text.compare(0, 6, "start "), 0);
    EXPECT_EQ(text.substr(text.size() - 4), "...\n");
    EXPECT_EQ(text.find("never"), std::string::npos);
}

TEST(TraceLine, ArgumentsTakeTheirNamesFromTheParameterList) {
    TraceLine none;
    none.addArguments("()");
    EXPECT_EQ(finished(none), "()\n");
    TraceLine leds;
    // The uint8_t values must print as numbers, not as characters.
    leds.addArguments("(FtrHandle device, uint8_t green, uint8_t red)", static_cast<FtrHandle>(nullptr),
                      static_cast<uint8_t>(255), static_cast<uint8_t>(0));
    EXPECT_EQ(finished(leds), "(device=0x0, green=255, red=0)\n");
}

}  // namespace
