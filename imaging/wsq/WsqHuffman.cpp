#include "imaging/wsq/WsqHuffman.h"

#include <algorithm>

namespace wsq {
namespace {

const int kLongestRun = 65535;
const int kLongestShortRun = 100;
const int kSmallestDirect = -73;
const int kLargestDirect = 74;
const uint8_t kValueOffset = 180;

enum : uint8_t {
    kPositive8 = 101,
    kNegative8 = 102,
    kPositive16 = 103,
    kNegative16 = 104,
    kRun8 = 105,
    kRun16 = 106,
};

void appendRun(long run, std::vector<Symbol>& out) {
    while (run > 0) {
        const int part = static_cast<int>(std::min<long>(run, kLongestRun));
        if (part <= kLongestShortRun) out.push_back({static_cast<uint8_t>(part), 0, 0});
        else if (part <= 255) out.push_back({kRun8, 8, static_cast<uint16_t>(part)});
        else out.push_back({kRun16, 16, static_cast<uint16_t>(part)});
        run -= part;
    }
}

Symbol valueSymbol(int32_t index) {
    if (index >= kSmallestDirect && index <= kLargestDirect) return {static_cast<uint8_t>(kValueOffset + index), 0, 0};
    const uint32_t magnitude = static_cast<uint32_t>(index < 0 ? -index : index);
    if (magnitude <= 255) return {index > 0 ? kPositive8 : kNegative8, 8, static_cast<uint16_t>(magnitude)};
    return {index > 0 ? kPositive16 : kNegative16, 16, static_cast<uint16_t>(magnitude)};
}

// Code sizes by the merging procedure of JPEG's Annex K, with the reserved
// symbol 256 keeping any real code from being all 1-bits.
std::array<int, kSymbolCount + 1> codeSizes(const SymbolCounts& counts) {
    std::array<uint64_t, kSymbolCount + 1> frequency{};
    std::array<int, kSymbolCount + 1> size{}, next{};
    std::copy(counts.begin(), counts.end(), frequency.begin());
    frequency[kSymbolCount] = 1;
    next.fill(-1);
    auto leastFrequent = [&](int except) {
        int found = -1;
        for (int v = 0; v <= kSymbolCount; ++v)
            if (frequency[v] > 0 && v != except && (found < 0 || frequency[v] <= frequency[found])) found = v;
        return found;
    };
    for (;;) {
        const int v1 = leastFrequent(-1);
        const int v2 = leastFrequent(v1);
        if (v2 < 0) break;
        frequency[v1] += frequency[v2];
        frequency[v2] = 0;
        int v = v1;
        for (++size[v]; next[v] >= 0; ++size[v]) v = next[v];
        next[v] = v2;
        for (v = v2, ++size[v]; next[v] >= 0; ++size[v]) v = next[v];
    }
    return size;
}

// Moves codes longer than 16 bits up the tree (Annex K.3), then drops the
// reserved code.
std::array<int, 33> limitedLengthCounts(const std::array<int, kSymbolCount + 1>& size) {
    std::array<int, 33> bits{};
    for (int s : size)
        if (s > 0) ++bits[std::min(s, 32)];
    for (int i = 32; i > kLongestCode; --i) {
        while (bits[i] > 0) {
            int j = i - 2;
            while (bits[j] == 0) --j;
            bits[i] -= 2;
            bits[i - 1] += 1;
            bits[j + 1] += 2;
            bits[j] -= 1;
        }
    }
    for (int i = kLongestCode; i > 0; --i) {
        if (bits[i] > 0) {
            --bits[i];
            break;
        }
    }
    return bits;
}

struct Code {
    uint16_t bits = 0;
    uint8_t length = 0;
};

std::array<Code, kSymbolCount> encodingCodes(const HuffmanTable& table) {
    std::array<Code, kSymbolCount> codes{};
    uint32_t code = 0;
    std::size_t next = 0;
    for (int length = 1; length <= kLongestCode; ++length) {
        for (int i = 0; i < table.codesOfLength[length - 1]; ++i)
            codes[table.values[next++]] = {static_cast<uint16_t>(code++), static_cast<uint8_t>(length)};
        code <<= 1;
    }
    return codes;
}

class BitWriter {
public:
    explicit BitWriter(std::vector<unsigned char>& out) : out_(out) {}
    void put(uint32_t bits, int count) {
        for (int i = count - 1; i >= 0; --i) {
            current_ = static_cast<unsigned>((current_ << 1) | ((bits >> i) & 1u));
            if (++filled_ == 8) flushByte();
        }
    }
    void finish() {
        while (filled_ != 0) put(1, 1);
    }

private:
    void flushByte() {
        out_.push_back(static_cast<unsigned char>(current_));
        if (current_ == 0xFF) out_.push_back(0x00);
        current_ = 0;
        filled_ = 0;
    }
    std::vector<unsigned char>& out_;
    unsigned current_ = 0;
    int filled_ = 0;
};

class BitReader {
public:
    BitReader(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}
    // -1 once the block's bytes are used up.
    int next() {
        if (left_ == 0) {
            if (at_ >= size_) return -1;
            current_ = data_[at_++];
            // A stuffed zero after 0xFF carries no bits.
            if (current_ == 0xFF && at_ < size_ && data_[at_] == 0x00) ++at_;
            left_ = 8;
        }
        --left_;
        return (current_ >> left_) & 1;
    }
    bool read(int count, uint32_t& value) {
        value = 0;
        for (int i = 0; i < count; ++i) {
            const int bit = next();
            if (bit < 0) return false;
            value = (value << 1) | static_cast<uint32_t>(bit);
        }
        return true;
    }

private:
    const unsigned char* data_;
    std::size_t size_;
    std::size_t at_ = 0;
    unsigned current_ = 0;
    int left_ = 0;
};

struct DecodingTable {
    std::array<int32_t, kLongestCode + 1> smallest{}, largest{}, firstValue{};
};

DecodingTable decodingTable(const HuffmanTable& table) {
    DecodingTable d;
    int32_t code = 0, index = 0;
    for (int length = 1; length <= kLongestCode; ++length) {
        const int count = table.codesOfLength[length - 1];
        d.firstValue[length] = index;
        d.smallest[length] = code;
        d.largest[length] = count > 0 ? code + count - 1 : -1;
        code = (code + count) << 1;
        index += count;
    }
    return d;
}

}  // namespace

void appendSymbols(const int32_t* indices, std::size_t count, std::vector<Symbol>& out) {
    long run = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (indices[i] == 0) {
            ++run;
            continue;
        }
        appendRun(run, out);
        run = 0;
        out.push_back(valueSymbol(indices[i]));
    }
    appendRun(run, out);
}

void countSymbols(const std::vector<Symbol>& symbols, SymbolCounts& counts) {
    for (const Symbol& s : symbols) ++counts[s.value];
}

HuffmanTable buildTable(const SymbolCounts& counts) {
    const std::array<int, kSymbolCount + 1> size = codeSizes(counts);
    const std::array<int, 33> bits = limitedLengthCounts(size);
    HuffmanTable table;
    for (int length = 1; length <= kLongestCode; ++length)
        table.codesOfLength[length - 1] = static_cast<uint8_t>(bits[length]);
    // Symbols by their unlimited code size, ties by symbol: the adjusted
    // counts then hand the shortest codes to the most frequent symbols.
    std::vector<int> order;
    for (int v = 0; v < kSymbolCount; ++v)
        if (size[v] > 0) order.push_back(v);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return size[a] < size[b]; });
    std::size_t total = 0;
    for (int b : table.codesOfLength) total += static_cast<std::size_t>(b);
    order.resize(std::min(order.size(), total));
    table.values.assign(order.begin(), order.end());
    return table;
}

std::string tableProblem(const HuffmanTable& table) {
    std::size_t total = 0;
    uint32_t code = 0;
    for (int length = 1; length <= kLongestCode; ++length) {
        code += table.codesOfLength[length - 1];
        total += table.codesOfLength[length - 1];
        if (code > (1u << length)) return "its code lengths do not form a prefix code of at most 16 bits";
        code <<= 1;
    }
    if (total > static_cast<std::size_t>(kSymbolCount)) return "it lists more than 256 codes";
    if (total != table.values.size()) return "its value count does not match its code counts";
    return std::string();
}

void encodeBlock(const std::vector<Symbol>& symbols, const HuffmanTable& table, std::vector<unsigned char>& out) {
    const std::array<Code, kSymbolCount> codes = encodingCodes(table);
    BitWriter writer(out);
    for (const Symbol& s : symbols) {
        writer.put(codes[s.value].bits, codes[s.value].length);
        if (s.extraBits) writer.put(s.extra, s.extraBits);
    }
    writer.finish();
}

bool decodeBlock(const unsigned char* data, std::size_t size, const HuffmanTable& table, std::size_t limit,
                 std::vector<int32_t>& indices, std::string& error) {
    const DecodingTable d = decodingTable(table);
    BitReader reader(data, size);
    for (;;) {
        int32_t code = 0;
        int length = 0;
        for (;;) {
            const int bit = reader.next();
            if (bit < 0) return true;  // the padding of the block's last byte
            code = (code << 1) | bit;
            if (++length > kLongestCode) {
                error = "a code matches no symbol of its table";
                return false;
            }
            if (code <= d.largest[length]) break;
        }
        const uint8_t symbol = table.values[static_cast<std::size_t>(d.firstValue[length] + code - d.smallest[length])];
        uint32_t extra = 0;
        if (symbol >= kPositive8 && symbol <= kRun16) {
            const int bits = (symbol == kPositive8 || symbol == kNegative8 || symbol == kRun8) ? 8 : 16;
            if (!reader.read(bits, extra)) {
                error = "the block ends inside an escape";
                return false;
            }
        }
        std::size_t zeros = 0;
        int32_t value = 0;
        if (symbol >= 1 && symbol <= kLongestShortRun) zeros = symbol;
        else if (symbol == kRun8 || symbol == kRun16) zeros = extra;
        else if (symbol == kPositive8 || symbol == kPositive16) value = static_cast<int32_t>(extra);
        else if (symbol == kNegative8 || symbol == kNegative16) value = -static_cast<int32_t>(extra);
        else if (symbol > kRun16 && symbol != kValueOffset && symbol != 255) value = symbol - kValueOffset;
        else {
            error = "symbol " + std::to_string(symbol) + " is not part of the alphabet";
            return false;
        }
        const std::size_t adding = zeros > 0 ? zeros : 1;
        if (adding > limit - std::min(limit, indices.size())) {
            error = "it holds more coefficients than its subbands have";
            return false;
        }
        if (zeros > 0) indices.insert(indices.end(), zeros, 0);
        else indices.push_back(value);
    }
}

}  // namespace wsq
