// The pure rules of sensor identity and parameter strings, as tables of
// values in and values out.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "info/ParameterString.h"
#include "info/SensorIdentity.h"

namespace {

// One row of input and expected output. serialRead tells composeSensorId whether the serial number
// may be used at all.
struct SensorIdCase {
    uint8_t compatibility;
    const char* serial;
    bool serialRead;
    const char* sensorId;
    const char* modelCode;
};

TEST(SensorIdRules, NameByModelSuffixSerialBytesOrTheBareName) {
    const SensorIdCase cases[] = {
        {4, "12345678", true, "Futr80", "FS80"},        {11, "12345678", false, "Futr80", "FS80"},
        {13, "12345678", true, "Futr80H", "FS80H"},     {5, "12345678ABC", true, "Futr12345678", "FS88"},
        {5, "12345678ABC", false, "Futronic", "FS88"},  {210, "AB", true, "FutrAB", "FS98"},
        {99, "SERIAL99", true, "FutrSERIAL99", "----"},
    };
    for (const SensorIdCase& each : cases) {
        char serial[kSerialNumberSize] = {};
        std::memcpy(serial, each.serial, std::strlen(each.serial));
        char out[kSensorIdSize];
        std::memset(out, 'x', sizeof out);
        composeSensorId("Futr", each.compatibility, serial, each.serialRead, out);
        EXPECT_STREQ(out, each.sensorId) << "compatibility " << int(each.compatibility);
        EXPECT_STREQ(modelCodeFor(each.compatibility), each.modelCode);
    }
}

// The parameter and value count only where problem is None; in the other rows they are fillers
// that the test does not compare.
struct PairCase {
    const char* pair;
    PairProblem problem;
    Parameter parameter;
    int32_t value;
};

TEST(ParameterRules, APairIsANameOfTheTableAndADecimalValueInItsRange) {
    // Repeated or trailing equals signs are passed over, but a third piece as in "LFD=1=2" is
    // refused. The number may have a blank before it and text after it, not text before it. Names
    // must match exactly, including case and blanks. 2147483648 is one more than int32_t holds, so
    // it is reported as NotANumber and not as OutOfRange.
    const PairCase cases[] = {
        {"LFD=1", PairProblem::None, Parameter::Lfd, 1},
        {"LFD==1=", PairProblem::None, Parameter::Lfd, 1},
        {"LFD=1x", PairProblem::None, Parameter::Lfd, 1},
        {"LFD= 0", PairProblem::None, Parameter::Lfd, 0},
        {"LFD_LEVEL=4", PairProblem::None, Parameter::LfdLevel, 4},
        {"LFD_PARAM=9", PairProblem::None, Parameter::LfdParam, 9},
        {"LED_GREEN=255", PairProblem::None, Parameter::LedGreen, 255},
        {"LED_RED=0", PairProblem::None, Parameter::LedRed, 0},
        {"OVERRIDE_DEFAULT_LED=1", PairProblem::None, Parameter::OverrideDefaultLed, 1},
        {"LFD=1=2", PairProblem::NotNameAndValue, Parameter::Lfd, 0},
        {"LFD=", PairProblem::NotNameAndValue, Parameter::Lfd, 0},
        {"=1", PairProblem::NotNameAndValue, Parameter::Lfd, 0},
        {"LFD", PairProblem::NotNameAndValue, Parameter::Lfd, 0},
        {"lfd=1", PairProblem::UnknownName, Parameter::Lfd, 0},
        {" LFD=1", PairProblem::UnknownName, Parameter::Lfd, 0},
        {"LFD=x1", PairProblem::NotANumber, Parameter::Lfd, 0},
        {"LFD=2147483648", PairProblem::NotANumber, Parameter::Lfd, 0},
        {"LFD=7", PairProblem::OutOfRange, Parameter::Lfd, 0},
        {"LFD_LEVEL=0", PairProblem::OutOfRange, Parameter::LfdLevel, 0},
        {"LFD_PARAM=10", PairProblem::OutOfRange, Parameter::LfdParam, 0},
        {"LED_GREEN=256", PairProblem::OutOfRange, Parameter::LedGreen, 0},
        {"LED_RED=-1", PairProblem::OutOfRange, Parameter::LedRed, 0},
        {"OVERRIDE_DEFAULT_LED=2", PairProblem::OutOfRange, Parameter::OverrideDefaultLed, 0},
    };
    for (const PairCase& each : cases) {
        // The value -7 lies outside the range of each parameter, so finding it afterwards shows
        // that readParameterPair left the value alone.
        ParameterSetting setting{Parameter::LedRed, -7};
        EXPECT_EQ(readParameterPair(each.pair, &setting), each.problem) << each.pair;
        if (each.problem != PairProblem::None) {
            EXPECT_EQ(setting.value, -7) << each.pair << ": nothing written";
            continue;
        }
        EXPECT_EQ(setting.parameter, each.parameter) << each.pair;
        EXPECT_EQ(setting.value, each.value) << each.pair;
    }
}

TEST(ParameterRules, EachNameHasItsRange) {
    // The three arrays are matched by index, so a new parameter needs an entry at the same place
    // in each.
    const Parameter all[] = {Parameter::Lfd,      Parameter::LfdLevel, Parameter::LfdParam,
                             Parameter::LedGreen, Parameter::LedRed,   Parameter::OverrideDefaultLed};
    const char* names[] = {"LFD", "LFD_LEVEL", "LFD_PARAM", "LED_GREEN", "LED_RED", "OVERRIDE_DEFAULT_LED"};
    // Both ends are inclusive: LED_GREEN takes 255 and refuses 256, and LFD_LEVEL starts at 1, so
    // 0 is refused.
    const AcceptedRange ranges[] = {{0, 1}, {1, 4}, {1, 9}, {0, 255}, {0, 255}, {0, 1}};
    for (size_t i = 0; i < sizeof all / sizeof all[0]; ++i) {
        EXPECT_STREQ(parameterName(all[i]), names[i]);
        EXPECT_EQ(acceptedRange(all[i]).lowest, ranges[i].lowest) << names[i];
        EXPECT_EQ(acceptedRange(all[i]).highest, ranges[i].highest) << names[i];
    }
}
}  // namespace
