// The scenario's words, read one way by the emulator and the trace
// converter alike, and the one integer reader behind them and the tool.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emulator/scenario/Scenario.h"
#include "emulator/scenario/ScenarioGrammar.h"
#include "text/Integer.h"

namespace {

TEST(ScenarioGrammar, IntegersAreTheWholeTextInDecimalWithinTheirRange) {
    struct Case {
        const char* text;
        long long low, high;
        bool read;
        long long value;
    };
    const Case cases[] = {
        {"0", 0, 10, true, 0},
        {"+7", 0, 10, true, 7},
        {"-12", -20, 0, true, -12},
        {"9223372036854775807", 0, 0x7FFFFFFFFFFFFFFFLL, true, 0x7FFFFFFFFFFFFFFFLL},
        {"-9223372036854775808", -0x7FFFFFFFFFFFFFFFLL - 1, 0, true, -0x7FFFFFFFFFFFFFFFLL - 1},
        {"9223372036854775808", 0, 0x7FFFFFFFFFFFFFFFLL, false, 0},
        {"99999999999999999999", 0, 0x7FFFFFFFFFFFFFFFLL, false, 0},
        {"11", 0, 10, false, 0},
        {"-1", 0, 10, false, 0},
        {"", 0, 10, false, 0},
        {"-", -10, 10, false, 0},
        {" 5", 0, 10, false, 0},
        {"5 ", 0, 10, false, 0},
        {"0x5", 0, 10, false, 0},
        {"5a", 0, 10, false, 0},
        {"--5", -10, 10, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        long long value = -99;
        EXPECT_EQ(readInteger(c.text, c.low, c.high, value), c.read);
        EXPECT_EQ(value, c.read ? c.value : -99) << "a refused text leaves the value alone";
    }
    // A NUL inside the text is part of it, not its end.
    long long value = 0;
    EXPECT_FALSE(readInteger(std::string("12\0"
                                         "3",
                                         4),
                             0, 1000, value));
}

// What the converter asks before writing a setting is what the emulator's
// reader then accepts on an attach line.
TEST(ScenarioGrammar, AnAttachSettingIsAcceptedByTheWriterExactlyWhenTheReaderTakesIt) {
    const std::vector<std::pair<std::string, std::string>> settings = {
        {"width", "320"},
        {"width", "x"},
        {"height", "-1"},
        {"imageSize", "2147483648"},
        {"compatibility", "255"},
        {"compatibility", "256"},
        {"firmware", "1.2"},
        {"firmware", "1.2."},
        {"hardware", "1.2.3.4.5"},
        {"hardware", "70000.1"},
        {"property3", "4294967295"},
        {"property3", "-3"},
        {"serial", "ABC123"},
        {"serial", std::string(51, 'S')},
        {"serial-hex", "00ff"},
        {"serial-hex", "0g"},
        {"loss", "22"},
        {"loss", "21"},
        {"colour", "red"},
    };
    for (const auto& setting : settings) {
        SCOPED_TRACE(setting.first + "=" + setting.second);
        std::vector<emu::ScenarioStep> steps;
        emu::ScenarioError error;
        const bool read =
            emu::parseScenario("at 0 attach " + setting.first + "=" + setting.second + "\n", steps, error);
        EXPECT_EQ(emu::isAttachSetting(setting.first, setting.second), read) << error.message;
    }
}

TEST(ScenarioGrammar, FileNamesSurviveEncodingWhateverTheirBytes) {
    for (const std::string name : {"plain.png", "with space #1 100%.png", "caf\xc3\xa9/\x01.png"}) {
        SCOPED_TRACE(name);
        const std::string encoded = emu::percentEncoded(name);
        EXPECT_EQ(encoded.find_first_of(" #"), std::string::npos) << encoded;
        std::string decoded;
        ASSERT_TRUE(emu::percentDecode(encoded, decoded));
        EXPECT_EQ(decoded, name);
    }
    std::string decoded;
    EXPECT_FALSE(emu::percentDecode("broken%4", decoded));
    EXPECT_FALSE(emu::percentDecode("", decoded));
}

}  // namespace
