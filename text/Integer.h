// Decimal integers as the tool's options, scenarios and trace logs write
// them: the whole text, an optional sign and digits, nothing else (no
// spaces, no hexadecimal, no digits lost to overflow).
#ifndef TEXT_INTEGER_H
#define TEXT_INTEGER_H

#include <string>

inline bool readInteger(const std::string& text, long long low, long long high, long long& value) {
    size_t at = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (at == text.size()) return false;
    const bool negative = text[0] == '-';
    // Accumulated as a negative number, whose range holds every long long.
    long long sum = 0;
    const long long lowest = -0x7FFFFFFFFFFFFFFFLL - 1;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c < '0' || c > '9') return false;
        const int digit = c - '0';
        if (sum < (lowest + digit) / 10) return false;
        sum = sum * 10 - digit;
    }
    if (!negative && sum == lowest) return false;
    const long long read = negative ? sum : -sum;
    if (read < low || read > high) return false;
    value = read;
    return true;
}

#endif
