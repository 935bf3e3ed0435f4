// The parameter string: pairs NAME=VALUE joined by "&", no quoting, no
// trimming, names compared exactly.
#ifndef INFO_PARAMETERSTRING_H
#define INFO_PARAMETERSTRING_H

#include <cstdint>
#include <string>
#include <vector>

// The maximal non-empty runs of text that contain none of the delimiter
// characters, in order. May throw std::bad_alloc.
std::vector<std::string> tokenize(const std::string& text, const std::string& delimiters);

// Reads a decimal value: leading white space, one optional sign, digits up to
// the first non-digit. False when no digit is read or the number does not fit
// in 32 signed bits.
bool readDecimalValue(const std::string& text, int32_t* value);

#endif
