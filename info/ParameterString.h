// The parameter string's rules: pairs NAME=VALUE joined by "&", no quoting,
// no trimming, names compared exactly. Pure functions: the capture object
// applies what they accept, and the host tool checks a string before use.
#ifndef INFO_PARAMETERSTRING_H
#define INFO_PARAMETERSTRING_H

#include <cstdint>
#include <string>
#include <vector>

enum class Parameter { Lfd, LfdLevel, LfdParam, LedGreen, LedRed, OverrideDefaultLed };

struct ParameterSetting {
    Parameter parameter;
    int32_t value;
};

enum class PairProblem { None, NotNameAndValue, UnknownName, NotANumber, OutOfRange };

struct AcceptedRange {
    int32_t lowest;
    int32_t highest;
};

// The maximal non-empty runs of text that contain none of the delimiter
// characters, in order. May throw std::bad_alloc.
std::vector<std::string> tokenize(const std::string& text, const std::string& delimiters);

// Reads a decimal value: leading white space, one optional sign, digits up to
// the first non-digit. False when no digit is read or the number does not fit
// in 32 signed bits.
bool readDecimalValue(const std::string& text, int32_t* value);

// Reads one pair (a piece of the string between "&"s). The setting is written
// when the answer is None. May throw std::bad_alloc.
PairProblem readParameterPair(const std::string& pair, ParameterSetting* setting);

const char* parameterName(Parameter parameter);
AcceptedRange acceptedRange(Parameter parameter);

#endif
