// The wavelet side of WSQ: the decomposition tree of 20 two-dimensional
// splits that turns an image into 64 subbands, and the symmetric filter bank
// that performs each split and its inverse in place.
#ifndef IMAGING_WSQTRANSFORM_H
#define IMAGING_WSQTRANSFORM_H

#include <array>
#include <vector>

namespace wsq {

const int kSubbands = 64;
// Subbands from here on are never coded at 500 ppi.
const int kCodedSubbands = 60;

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};

struct Split {
    Rect area;
    bool invertRows = false;     // highpass half placed left
    bool invertColumns = false;  // highpass half placed on top
};

struct Tree {
    std::array<Split, 20> splits;
    std::array<Rect, kSubbands> subbands;
};

Tree decompositionTree(int width, int height);

// Analysis filters as the stream carries them: the centre tap first, then
// one side; both lengths odd.
struct FilterPair {
    std::vector<double> lowpassHalf;
    std::vector<double> highpassHalf;
};

FilterPair standardFilters();

// The image is an array of doubles, row after row, `width` to a row, as
// large as the tree's first split.
void forwardTransform(std::vector<double>& image, int width, const Tree& tree, const FilterPair& filters);
void inverseTransform(std::vector<double>& image, int width, const Tree& tree, const FilterPair& filters);

}  // namespace wsq

#endif
