// tokenize and readDecimalValue against the reference reading. An input is
// one byte n, then n % 4 delimiter characters, then the text.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ReferenceGrammar.h"
#include "info/ParameterString.h"

namespace {
[[noreturn]] void fail(const char* what, const std::string& text) {
    std::fprintf(stderr, "tokenize fuzzer: %s for text of %zu bytes\n", what, text.size());
    std::abort();
}

// Both readers must agree on whether the text is a number, and on the value when it is. What a
// failed read leaves in value is not compared.
void checkValue(const std::string& text) {
    int32_t value = 0x5A5A5A5A, expected = 0x5A5A5A5A;
    const bool read = readDecimalValue(text, &value);
    if (read != referenceDecimal(text, &expected)) fail("readDecimalValue disagrees on whether it is a number", text);
    if (read && value != expected) fail("readDecimalValue read another value", text);
}
}  // namespace

// Nothing to set up: tokenize has no state.
extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // Capped at the bytes that remain: an input of two bytes whose first is 3 gives one delimiter
    // and an empty text. With no delimiters the whole text is one piece, or none when it is empty.
    const size_t delimiterCount = std::min<size_t>(data[0] % 4, size - 1);
    const std::string delimiters(reinterpret_cast<const char*>(data + 1), delimiterCount);
    const std::string text(reinterpret_cast<const char*>(data + 1 + delimiterCount), size - 1 - delimiterCount);

    const std::vector<std::string> pieces = tokenize(text, delimiters);
    std::string joined;
    for (const std::string& piece : pieces) {
        if (piece.empty()) fail("an empty piece", text);
        if (piece.find_first_of(delimiters) != std::string::npos) fail("a delimiter inside a piece", text);
        joined += piece;
    }
    std::string withoutDelimiters;
    for (char c : text)
        if (delimiters.find(c) == std::string::npos) withoutDelimiters += c;
    // Catches lost, repeated or reordered characters, but not a cut in the wrong place.
    if (joined != withoutDelimiters) fail("the pieces do not give the text back in order", text);
    // Needed besides the checks above: "ab" split into "a" and "b" without a delimiter between
    // them would pass all of those.
    if (pieces != referenceSplit(text, delimiters)) fail("the pieces are not the maximal runs", text);

    checkValue(text);
    for (const std::string& piece : pieces) checkValue(piece);
    return 0;
}
