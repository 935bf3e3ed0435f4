#include "tools/capture/FingerNames.h"

#include <algorithm>
#include <cctype>

#include "imaging/records/FingerDescription.h"

namespace {

const char* const kHands[] = {"right", "left"};
const char* const kFingers[] = {"thumb", "index", "middle", "ring", "little"};

// Lower case, with '-' and '_' read as spaces.
std::string normalised(const std::string& word) {
    std::string out;
    for (char c : word) {
        const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        out += lower == '-' || lower == '_' ? ' ' : lower;
    }
    return out;
}

int fingerCode(const std::string& word) {
    const std::string name = normalised(word);
    if (name.size() <= 2 && !name.empty() &&
        std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        const int code = std::stoi(name);
        return code >= 1 && code <= kLargestFingerCode ? code : kFingerUnknown;
    }
    for (int code = 1; code <= kLargestFingerCode; ++code)
        if (name == fingerName(code)) return code;
    return kFingerUnknown;
}

}  // namespace

std::string fingerName(int code) {
    if (code < 1 || code > kLargestFingerCode) return "unknown finger";
    return std::string(kHands[(code - 1) / 5]) + " " + kFingers[(code - 1) % 5];
}

bool readFingerList(const std::string& text, std::vector<int>& fingers, std::string& error) {
    std::vector<int> read;
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type comma = text.find(',', start);
        const std::string word = text.substr(start, comma == std::string::npos ? comma : comma - start);
        const int code = fingerCode(word);
        if (code == kFingerUnknown) {
            error = "'" + word +
                    "' is not a finger: right-thumb, right-index, right-middle, right-ring, "
                    "right-little, the same for left, or 1 to 10";
            return false;
        }
        if (std::find(read.begin(), read.end(), code) != read.end()) {
            error = fingerName(code) + " is listed twice";
            return false;
        }
        read.push_back(code);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    fingers = read;
    return true;
}
