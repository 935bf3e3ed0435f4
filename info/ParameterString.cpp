/*
 * Turns one NAME=VALUE pair into a checked setting. readParameterPair splits the pair with
 * tokenize, looks the name up in kRules, reads the number and compares it with that rule's range.
 * The table is the one source of names and ranges, so the lookups by parameter answer what the
 * parser enforces. Nothing here keeps state between calls.
 */
#include "ParameterString.h"

#include <cstring>

namespace {
struct ParameterRule {
    Parameter parameter;
    const char* name;
    AcceptedRange range;
};

// In the order in which names are tested.
const ParameterRule kRules[] = {
    {Parameter::Lfd, "LFD", {0, 1}},
    {Parameter::LfdLevel, "LFD_LEVEL", {1, 4}},
    {Parameter::LfdParam, "LFD_PARAM", {1, 9}},
    {Parameter::LedGreen, "LED_GREEN", {0, 255}},
    {Parameter::LedRed, "LED_RED", {0, 255}},
    {Parameter::OverrideDefaultLed, "OVERRIDE_DEFAULT_LED", {0, 1}},
};

const ParameterRule* ruleNamed(const std::string& name) {
    for (const ParameterRule& rule : kRules)
        if (name == rule.name) return &rule;
    return nullptr;
}

// Each Parameter value needs a row in kRules; a value without one would get the first row, LFD.
const ParameterRule& ruleOf(Parameter parameter) {
    for (const ParameterRule& rule : kRules)
        if (rule.parameter == parameter) return rule;
    return kRules[0];
}
}  // namespace

std::vector<std::string> tokenize(const std::string& text, const std::string& delimiters) {
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start < text.size()) {
        size_t delimiter = delimiters.empty() ? std::string::npos : text.find_first_of(delimiters, start);
        if (delimiter == std::string::npos) delimiter = text.size();
        // Nothing lies between adjacent delimiters, so no piece is made there: A&&B split at &
        // gives A and B.
        if (delimiter > start) pieces.push_back(text.substr(start, delimiter - start));
        start = delimiter + 1;
    }
    return pieces;
}

bool readDecimalValue(const std::string& text, int32_t* value) {
    const char* cursor = text.c_str();
    while (*cursor && std::strchr(" \t\n\v\f\r", *cursor)) ++cursor;
    bool negative = *cursor == '-';
    if (*cursor == '+' || *cursor == '-') ++cursor;
    // The negative side reaches one further, so -2147483648 is accepted and 2147483648 is not.
    const int64_t limit = negative ? 2147483648LL : 2147483647LL;
    int64_t magnitude = 0;
    bool digitRead = false;
    bool outOfRange = false;
    for (; *cursor >= '0' && *cursor <= '9'; ++cursor) {
        digitRead = true;
        magnitude = magnitude * 10 + (*cursor - '0');
        if (magnitude > limit) {
            outOfRange = true;
            // Held at the limit, the next step stays near 21 billion, well inside 64 bits, however
            // many digits follow.
            magnitude = limit;
        }
    }
    if (!digitRead || outOfRange) return false;
    *value = static_cast<int32_t>(negative ? -magnitude : magnitude);
    return true;
}

// The tests run from form to name to number to range, and the first failure is the answer. LFD=
// gives one piece and stops at NotNameAndValue; LFD_LEVEL=5 gets as far as the range and fails
// because 5 exceeds 4.
PairProblem readParameterPair(const std::string& pair, ParameterSetting* setting) {
    std::vector<std::string> pieces = tokenize(pair, "=");
    if (pieces.size() != 2) return PairProblem::NotNameAndValue;
    const ParameterRule* rule = ruleNamed(pieces[0]);
    if (!rule) return PairProblem::UnknownName;
    int32_t value = 0;
    if (!readDecimalValue(pieces[1], &value)) return PairProblem::NotANumber;
    if (value < rule->range.lowest || value > rule->range.highest) return PairProblem::OutOfRange;
    *setting = ParameterSetting{rule->parameter, value};
    return PairProblem::None;
}

const char* parameterName(Parameter parameter) { return ruleOf(parameter).name; }

AcceptedRange acceptedRange(Parameter parameter) { return ruleOf(parameter).range; }
