// Huffman tables and the symbol alphabet of WSQ.
#include <gtest/gtest.h>

#include <random>

#include "imaging/wsq/WsqHuffman.h"

namespace {

// The code of each length, as a decoder elsewhere derives them.
std::vector<std::pair<uint32_t, int>> canonicalCodes(const wsq::HuffmanTable& table) {
    std::vector<std::pair<uint32_t, int>> codes;
    // Codes count upward within a length and gain a zero bit on the right at each step to the next
    // length. With one code of length 1 and one of length 2, the first is 0, then code goes to 1
    // and is shifted to 2, so the second is binary 10.
    uint32_t code = 0;
    for (int length = 1; length <= 16; ++length) {
        for (int i = 0; i < table.codesOfLength[length - 1]; ++i) codes.push_back({code++, length});
        code <<= 1;
    }
    return codes;
}

TEST(WsqHuffman, TablesHaveNoCodeOver16BitsNoAllOnesCodeAndOneCodePerSymbol) {
    std::mt19937 random(11);
    std::vector<wsq::SymbolCounts> cases;
    wsq::SymbolCounts one{};
    // With a single symbol in use, the one code is 0, which differs from the all-ones pattern even
    // at a length of one bit.
    one[180 + 5] = 1000;
    cases.push_back(one);
    wsq::SymbolCounts skewed{};  // Fibonacci counts force lengths far beyond 16 before limiting
    uint32_t a = 1, b = 1;
    for (int s = 1; s <= 40; ++s) {
        skewed[s] = a;
        const uint32_t next = a + b;
        a = b;
        b = next;
    }
    cases.push_back(skewed);
    for (int i = 0; i < 20; ++i) {
        wsq::SymbolCounts counts{};
        // About a third of the symbols get a count, and a drawn count may itself be 0, which
        // leaves that symbol unused.
        for (int s = 1; s < 255; ++s)
            if (random() % 3 == 0) counts[s] = random() % 100000;
        cases.push_back(counts);
    }
    for (std::size_t c = 0; c < cases.size(); ++c) {
        SCOPED_TRACE(c);
        const wsq::HuffmanTable table = wsq::buildTable(cases[c]);
        EXPECT_EQ(wsq::tableProblem(table), "");
        std::size_t used = 0;
        // Adds 1 for each count above zero, since a symbol that never occurs must not take up a
        // code.
        for (uint32_t count : cases[c]) used += count > 0;
        EXPECT_EQ(table.values.size(), used);
        // For a length of 3 the forbidden code is (1 << 3) - 1 = 7, binary 111.
        for (const auto& code : canonicalCodes(table)) EXPECT_NE(code.first, (1u << code.second) - 1) << "all 1-bits";
    }
}

TEST(WsqHuffman, EscapesAndLongZeroRunsComeBackExactly) {
    // Neighbouring values with both signs, among them 255 and 256, where a magnitude stops fitting
    // in one byte.
    std::vector<int32_t> indices = {75, -75, 74, -73, -74, 255, -255, 256, -256, 32767, -32767, 1, -1};
    for (int run : {100, 101, 255, 256, 70000}) {
        // The 3 after each run keeps it from merging with the next. A run of 70000 is longer than
        // a 16-bit count can state, so it needs more than one symbol.
        indices.insert(indices.end(), static_cast<std::size_t>(run), 0);
        indices.push_back(3);
    }
    // No nonzero index follows to close this run, so appendSymbols has to write it out when the
    // input ends.
    indices.insert(indices.end(), 65535 + 65535 + 7, 0);  // a block that ends in a run
    std::vector<wsq::Symbol> symbols;
    wsq::appendSymbols(indices.data(), indices.size(), symbols);
    wsq::SymbolCounts counts{};
    wsq::countSymbols(symbols, counts);
    // Built from the counts of these very symbols, so that encodeBlock finds a code for each one.
    const wsq::HuffmanTable table = wsq::buildTable(counts);
    std::vector<unsigned char> bytes;
    wsq::encodeBlock(symbols, table, bytes);
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
        if (bytes[i] == 0xFF) {
            EXPECT_EQ(bytes[i + 1], 0x00) << "unstuffed 0xFF at " << i;
        }
    std::vector<int32_t> decoded;
    std::string error;
    ASSERT_TRUE(wsq::decodeBlock(bytes.data(), bytes.size(), table, indices.size(), decoded, error)) << error;
    EXPECT_EQ(decoded, indices);

    decoded.clear();
    // Bytes and table are the ones that just decoded, so only the lower limit can cause the
    // refusal.
    EXPECT_FALSE(wsq::decodeBlock(bytes.data(), bytes.size(), table, indices.size() - 1, decoded, error))
        << "more indices than the subbands hold";
}

TEST(WsqHuffman, TablesThatCannotBeAPrefixCodeAreRefused) {
    wsq::HuffmanTable overfull;
    // One bit gives only two patterns. The number of values matches the number of codes, so the
    // lengths alone must be found at fault.
    overfull.codesOfLength[0] = 3;  // three codes of one bit
    overfull.values = {1, 2, 3};
    EXPECT_NE(wsq::tableProblem(overfull), "");
    wsq::HuffmanTable shortOfValues;
    // Index 1 stands for length 2, where two codes fit easily. What is wrong here is one value for
    // two codes.
    shortOfValues.codesOfLength[1] = 2;
    shortOfValues.values = {1};
    EXPECT_NE(wsq::tableProblem(shortOfValues), "");
}

}  // namespace
