// The parameter string grammar and ranges: each input with its result and the
// scanner calls it makes, in order.
#include "EngineFixture.h"

namespace {
// One row of the table: the string passed in, the code returned, and the complete emulator log
// expected from that one call. A refused string can still list calls, made by the pairs before the
// bad one.
struct ParameterCase {
    std::string input;
    int32_t result;
    std::vector<std::string> calls;
};

constexpr int32_t OK = CAP_OK;
constexpr int32_t BAD = CAP_ERR_INVALID_ARGUMENT;

const std::string kSetLfdOn = "SetOptions(1,1)";
const std::string kSetLfdOff = "SetOptions(1,0)";

// Empty pieces are dropped when splitting, so "LFD==1" leaves a name and a value, while "LFD=1=2"
// leaves three pieces and is refused. A value is read up to its first non-digit: "0x1" gives 0 and
// "1x" gives 1. 4294967297 is 2^32 + 1, which would pass as 1 if it were cut to 32 bits before the
// range check. Levels map to 2 * level - 1, so LFD_LEVEL=3 sends 5. Each LED call sends 0 for the
// other colour, so LED_RED=7 after LED_GREEN=9 gives (0,7).
const ParameterCase kCases[] = {
    // Splitting on "&".
    {"", OK, {}},
    {"&&&", OK, {}},
    {"LFD=1", OK, {kSetLfdOn}},
    {"LFD=0", OK, {kSetLfdOff}},
    {"LFD=1&", OK, {kSetLfdOn}},
    {"&&LFD=1", OK, {kSetLfdOn}},
    {"LFD=1&&&LFD_PARAM=3", OK, {kSetLfdOn, "SetProperty(4,3)"}},
    // Splitting on "=".
    {"LFD==1", OK, {kSetLfdOn}},
    {"=LFD=1=", OK, {kSetLfdOn}},
    {"LFD=1=2", BAD, {}},
    {"LFD=", BAD, {}},
    {"=1", BAD, {}},
    {"LFD", BAD, {}},
    {"=", BAD, {}},
    // Names: exact and case-sensitive.
    {"lfd=1", BAD, {}},
    {" LFD=1", BAD, {}},
    {"LFD =1", BAD, {}},
    {"LFDX=1", BAD, {}},
    // Reading a value.
    {"LFD= 1", OK, {kSetLfdOn}},
    {"LFD=\t\n\v\f\r1", OK, {kSetLfdOn}},
    {"LFD=+1", OK, {kSetLfdOn}},
    {"LFD=-0", OK, {kSetLfdOff}},
    {"LFD=1x", OK, {kSetLfdOn}},
    {"LFD=0x1", OK, {kSetLfdOff}},
    {"LFD=00000000000000000001", OK, {kSetLfdOn}},
    {"LFD=x1", BAD, {}},
    {"LFD=+", BAD, {}},
    {"LFD=2147483648", BAD, {}},
    {"LFD=-2147483649", BAD, {}},
    {"LFD=4294967297", BAD, {}},
    {"LFD=99999999999999999999", BAD, {}},
    // Ranges.
    {"LFD=-1", BAD, {}},
    {"LFD=2", BAD, {}},
    {"LFD_LEVEL=1", OK, {"SetProperty(2,1)"}},
    {"LFD_LEVEL=2", OK, {"SetProperty(2,3)"}},
    {"LFD_LEVEL=3", OK, {"SetProperty(2,5)"}},
    {"LFD_LEVEL=4", OK, {"SetProperty(2,7)"}},
    {"LFD_LEVEL=0", BAD, {}},
    {"LFD_LEVEL=5", BAD, {}},
    {"LFD_PARAM=1", OK, {"SetProperty(4,1)"}},
    {"LFD_PARAM=9", OK, {"SetProperty(4,9)"}},
    {"LFD_PARAM=0", BAD, {}},
    {"LFD_PARAM=10", BAD, {}},
    {"LED_GREEN=255", OK, {"SetDiodesStatus(255,0)"}},
    {"LED_GREEN=0", OK, {"SetDiodesStatus(0,0)"}},
    {"LED_GREEN=256", BAD, {}},
    {"LED_GREEN=2147483647", BAD, {}},
    {"LED_RED=1", OK, {"SetDiodesStatus(0,1)"}},
    {"LED_RED=255", OK, {"SetDiodesStatus(0,255)"}},
    {"LED_RED=256", BAD, {}},
    // Negative LED levels are refused rather than cut to 8 bits.
    {"LED_GREEN=-1", BAD, {}},
    {"LED_RED=-255", BAD, {}},
    {"LED_RED=-2147483648", BAD, {}},
    {"OVERRIDE_DEFAULT_LED=1", OK, {}},
    {"OVERRIDE_DEFAULT_LED=0", OK, {}},
    {"OVERRIDE_DEFAULT_LED=2", BAD, {}},
    {"OVERRIDE_DEFAULT_LED=-1", BAD, {}},
    // Several pairs: applied in order, and a failing pair stops the call but
    // leaves what the earlier pairs did.
    {"LED_GREEN=9&LED_RED=7", OK, {"SetDiodesStatus(9,0)", "SetDiodesStatus(0,7)"}},
    {"LFD_LEVEL=1&LFD_LEVEL=3", OK, {"SetProperty(2,1)", "SetProperty(2,5)"}},
    {"LFD=1&LFD_LEVEL=2&LFD_PARAM=5&LED_GREEN=1&LED_RED=2&OVERRIDE_DEFAULT_LED=0",
     OK,
     {kSetLfdOn, "SetProperty(2,3)", "SetProperty(4,5)", "SetDiodesStatus(1,0)", "SetDiodesStatus(0,2)"}},
    {"LFD=1&LFD_LEVEL=5", BAD, {kSetLfdOn}},
    {"LFD=1&BOGUS=1&LFD=0", BAD, {kSetLfdOn}},
    {"LFD=1&=", BAD, {kSetLfdOn}},
    {"LFD=1&LFD=1=2", BAD, {kSetLfdOn}},
    {"LED_RED=3&LED_GREEN=-1&LFD=0", BAD, {"SetDiodesStatus(0,3)"}},
};

using ParameterStringTest = EngineTest;

// The loop waits at a pause while the host calls, so the emulator log holds
// nothing but the calls made by setParameters.
TEST_F(ParameterStringTest, EachStringGivesItsResultAndItsScannerCalls) {
    ASSERT_TRUE(bringUp(makeDevice(5, "PARAMS01")));

    for (const ParameterCase& c : kCases) {
        SCOPED_TRACE("parameters \"" + c.input + "\"");
        emu.emuClearLog();
        EXPECT_EQ(capture->setParameters(sensorId.c_str(), c.input.c_str()), c.result);
        EXPECT_EQ(loggedCalls(), c.calls);
    }
}

// The result says whether the string was well formed and in range, not whether the scanner obeyed.
// No gate is needed, since the log is not compared and the loop may add to it.
TEST_F(ParameterStringTest, AFailingScannerCallStillCountsAsAccepted) {
    ASSERT_TRUE(bringUp(makeDevice(5, "PARAMS02")));
    emu.emuFailCall("ftrScanSetProperty", -1);
    emu.emuFailCall("ftrScanSetDiodesStatus", -1);
    EXPECT_EQ(capture->setParameters(sensorId.c_str(), "LFD_LEVEL=3&LED_GREEN=255&LFD_PARAM=2"), CAP_OK);
}
}  // namespace
