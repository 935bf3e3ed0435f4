// The entropy coding of WSQ: quantizer indices as symbols with extra bits,
// Huffman tables built from symbol counts, and the byte-stuffed bit stream.
#ifndef IMAGING_WSQHUFFMAN_H
#define IMAGING_WSQHUFFMAN_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace wsq {

const int kLongestCode = 16;
const int kSymbolCount = 256;

struct Symbol {
    uint8_t value = 0;
    uint8_t extraBits = 0;  // 0, 8 or 16
    uint16_t extra = 0;
};

// Zero runs and values as the symbol alphabet codes them.
void appendSymbols(const int32_t* indices, std::size_t count, std::vector<Symbol>& out);

// As the stream carries a table: codes per length, then the symbols in code order.
struct HuffmanTable {
    std::array<uint8_t, kLongestCode> codesOfLength{};
    std::vector<uint8_t> values;
};

using SymbolCounts = std::array<uint32_t, kSymbolCount>;
void countSymbols(const std::vector<Symbol>& symbols, SymbolCounts& counts);

// Lengths from the counts, at most 16 bits, no code of all 1-bits.
HuffmanTable buildTable(const SymbolCounts& counts);

// Empty when the table's lengths cannot form a prefix code of at most 16 bits.
std::string tableProblem(const HuffmanTable& table);

// The block's coded bytes, stuffed and padded with 1-bits.
void encodeBlock(const std::vector<Symbol>& symbols, const HuffmanTable& table, std::vector<unsigned char>& out);

// Decodes the bytes of one block (up to the next marker) and appends the
// indices; false with a reason on a bad code, a cut escape, or more indices
// than `limit` in all.
bool decodeBlock(const unsigned char* data, std::size_t size, const HuffmanTable& table, std::size_t limit,
                 std::vector<int32_t>& indices, std::string& error);

}  // namespace wsq

#endif
