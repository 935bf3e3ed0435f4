// What the text-reading fuzz targets judge line numbers by.
#ifndef FUZZ_TEXTLINES_H
#define FUZZ_TEXTLINES_H

#include <cstddef>
#include <string>

// The lines of a text as a reader of lines numbers them: a last line
// without its newline counts.
inline size_t lineCount(const std::string& text) {
    size_t lines = 0;
    for (char c : text) lines += c == '\n' ? 1 : 0;
    return lines + (text.empty() || text.back() == '\n' ? 0 : 1);
}

#endif
