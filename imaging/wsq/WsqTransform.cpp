#include "imaging/wsq/WsqTransform.h"

#include <algorithm>
#include <cstddef>

namespace wsq {
namespace {

// Lines are filtered in groups so that the inner loops run across
// neighbouring lines, which the compiler vectorises for columns and rows alike.
const int kLanes = 8;

struct Quadrants {
    Rect topLeft, topRight, bottomLeft, bottomRight;
};

Quadrants quadrantsOf(const Split& split) {
    const Rect& r = split.area;
    const int left = split.invertRows ? r.width / 2 : (r.width + 1) / 2;
    const int top = split.invertColumns ? r.height / 2 : (r.height + 1) / 2;
    return {{r.x, r.y, left, top},
            {r.x + left, r.y, r.width - left, top},
            {r.x, r.y + top, left, r.height - top},
            {r.x + left, r.y + top, r.width - left, r.height - top}};
}

Split region(const Rect& area, bool right, bool bottom) { return Split{area, right, bottom}; }

void putQuadrants(const Quadrants& q, std::array<Rect, kSubbands>& subbands, int first) {
    subbands[first] = q.topLeft;
    subbands[first + 1] = q.topRight;
    subbands[first + 2] = q.bottomLeft;
    subbands[first + 3] = q.bottomRight;
}

// The whole-sample symmetric extension of a line of n samples, periodic
// with period 2n - 2.
int reflect(long i, int n) {
    if (n == 1) return 0;
    const long period = 2L * n - 2;
    i %= period;
    if (i < 0) i += period;
    return static_cast<int>(i < n ? i : period - i);
}

struct Filter {
    std::vector<double> taps;  // index j + half for offset j from the centre
    int half = 0;
    double at(int j) const { return taps[static_cast<std::size_t>(j + half)]; }
};

Filter mirrored(const std::vector<double>& half, bool modulate) {
    Filter f;
    f.half = static_cast<int>(half.size()) - 1;
    f.taps.resize(2 * half.size() - 1);
    for (int j = -f.half; j <= f.half; ++j) {
        double value = half[static_cast<std::size_t>(j < 0 ? -j : j)];
        if (modulate && (j & 1)) value = -value;
        f.taps[static_cast<std::size_t>(j + f.half)] = value;
    }
    return f;
}

// Up to kLanes neighbouring lines of one rectangle, filtered in place in the image.
struct LineGroup {
    double* base;
    std::ptrdiff_t sampleStride, lineStride;
    int lanes;
    double& at(int lane, int sample) const { return base[lane * lineStride + sample * sampleStride]; }
};

class FilterBank {
public:
    explicit FilterBank(const FilterPair& filters)
        : h0_(mirrored(filters.lowpassHalf, false)),
          h1_(mirrored(filters.highpassHalf, false)),
          g0_(mirrored(filters.highpassHalf, true)),
          g1_(mirrored(filters.lowpassHalf, true)),
          pad_(std::max(h0_.half, h1_.half) + 2),
          lowTaps_{taps(g0_, 0, 0), taps(g0_, 1, 0)},
          highTaps_{taps(g1_, 0, 1), taps(g1_, 1, 1)} {}

    void analyse(const LineGroup& group, int n, bool inverted) {
        const int nl = (n + 1) / 2, nh = n / 2;
        gatherExtended(group, n);
        result_.resize(static_cast<std::size_t>(n) * kLanes);
        double* out = result_.data();
        const int lowStart = inverted ? nh : 0, highStart = inverted ? 0 : nl;
        for (int k = 0; k < nl; ++k) convolve(h0_, 2 * k, out + (lowStart + k) * kLanes);
        for (int k = 0; k < nh; ++k) convolve(h1_, 2 * k + 1, out + (highStart + k) * kLanes);
        scatter(group, n);
    }

    void synthesise(const LineGroup& group, int n, bool inverted) {
        const int nl = (n + 1) / 2, nh = n / 2;
        const int lowStart = inverted ? nh : 0, highStart = inverted ? 0 : nl;
        gatherSubband(group, n, lowStart, nl, 0, low_);
        if (nh > 0) gatherSubband(group, n, highStart, nh, 1, high_);
        result_.resize(static_cast<std::size_t>(n) * kLanes);
        for (int m = 0; m < n; ++m) {
            const int parity = m & 1, base = (m - parity) / 2 + pad_;
            double acc[kLanes] = {};
            for (const Tap& t : lowTaps_[parity]) accumulate(t.weight, low_.data() + (base + t.offset) * kLanes, acc);
            if (nh > 0)
                for (const Tap& t : highTaps_[parity])
                    accumulate(t.weight, high_.data() + (base + t.offset) * kLanes, acc);
            std::copy(acc, acc + kLanes, result_.data() + m * kLanes);
        }
        scatter(group, n);
    }

private:
    static void accumulate(double weight, const double* in, double* out) {
        for (int l = 0; l < kLanes; ++l) out[l] += weight * in[l];
    }

    void convolve(const Filter& f, int centre, double* out) const {
        double acc[kLanes] = {};
        for (int j = -f.half; j <= f.half; ++j) accumulate(f.at(j), ext_.data() + (centre + j + pad_) * kLanes, acc);
        std::copy(acc, acc + kLanes, out);
    }

    // Output sample m = 2i + parity takes g(j) times subband sample
    // i + offset, for every j whose offset is whole.
    struct Tap {
        double weight;
        int offset;
    };
    static std::vector<Tap> taps(const Filter& g, int parity, int subbandParity) {
        std::vector<Tap> out;
        for (int j = -g.half; j <= g.half; ++j)
            if (((parity - j - subbandParity) & 1) == 0) out.push_back({g.at(j), (parity - j - subbandParity) / 2});
        return out;
    }

    // The group's lines, extended at both ends, go into a scratch array lane
    // beside lane: sample i of lane l at ext_[(i + pad_) * kLanes + l].
    void gatherExtended(const LineGroup& group, int n) {
        ext_.resize(static_cast<std::size_t>(n + 2 * pad_) * kLanes);
        for (int i = -pad_; i < n + pad_; ++i) {
            const int source = reflect(i, n);
            for (int l = 0; l < group.lanes; ++l)
                ext_[static_cast<std::size_t>((i + pad_) * kLanes + l)] = group.at(l, source);
        }
    }

    // Subband samples at every index the synthesis reaches, extended as the
    // symmetric extension of the line implies: sample k of the lowpass half
    // stands at line position 2k, of the highpass half at 2k + 1.
    void gatherSubband(const LineGroup& group, int n, int start, int count, int parity, std::vector<double>& out) {
        out.resize(static_cast<std::size_t>(count + 2 * pad_) * kLanes);
        for (int k = -pad_; k < count + pad_; ++k) {
            const int source = (reflect(2L * k + parity, n) - parity) / 2;
            for (int l = 0; l < group.lanes; ++l)
                out[static_cast<std::size_t>((k + pad_) * kLanes + l)] = group.at(l, start + source);
        }
    }

    void scatter(const LineGroup& group, int n) const {
        for (int i = 0; i < n; ++i)
            for (int l = 0; l < group.lanes; ++l) group.at(l, i) = result_[static_cast<std::size_t>(i * kLanes + l)];
    }

    Filter h0_, h1_, g0_, g1_;
    int pad_;
    std::vector<Tap> lowTaps_[2], highTaps_[2];
    std::vector<double> ext_, low_, high_, result_;
};

enum class Direction { Rows, Columns };

void filterLines(FilterBank& bank, std::vector<double>& image, int width, const Split& split, Direction direction,
                 bool forward) {
    const Rect& r = split.area;
    if (r.width <= 0 || r.height <= 0) return;
    const bool rows = direction == Direction::Rows;
    const int n = rows ? r.width : r.height;
    const int lines = rows ? r.height : r.width;
    const std::ptrdiff_t sampleStride = rows ? 1 : width;
    const std::ptrdiff_t lineStride = rows ? width : 1;
    const bool inverted = rows ? split.invertRows : split.invertColumns;
    double* origin = image.data() + static_cast<std::ptrdiff_t>(r.y) * width + r.x;
    for (int first = 0; first < lines; first += kLanes) {
        LineGroup group{origin + first * lineStride, sampleStride, lineStride, std::min(kLanes, lines - first)};
        if (forward) bank.analyse(group, n, inverted);
        else bank.synthesise(group, n, inverted);
    }
}

}  // namespace

Tree decompositionTree(int width, int height) {
    Tree tree;
    auto& s = tree.splits;
    s[0] = Split{Rect{0, 0, width, height}, false, false};
    const Quadrants n0 = quadrantsOf(s[0]);
    s[1] = region(n0.topLeft, false, false);
    s[2] = region(n0.topRight, true, false);
    s[3] = region(n0.bottomLeft, false, true);
    const Quadrants n1 = quadrantsOf(s[1]);
    s[4] = region(n1.topRight, true, false);
    s[5] = region(n1.bottomLeft, false, true);
    for (int parent : {4, 5}) {
        const Quadrants q = quadrantsOf(s[parent]);
        const int first = parent == 4 ? 6 : 10;
        s[first] = region(q.topLeft, false, false);
        s[first + 1] = region(q.topRight, true, false);
        s[first + 2] = region(q.bottomLeft, false, true);
        s[first + 3] = region(q.bottomRight, true, true);
    }
    s[14] = region(n1.topLeft, false, false);
    const Quadrants n14 = quadrantsOf(s[14]);
    s[15] = region(n14.topLeft, false, false);
    s[16] = region(n14.topRight, true, false);
    s[17] = region(n14.bottomLeft, false, true);
    s[18] = region(n14.bottomRight, true, true);
    const Quadrants n15 = quadrantsOf(s[15]);
    s[19] = region(n15.topLeft, false, false);

    auto& bands = tree.subbands;
    putQuadrants(quadrantsOf(s[19]), bands, 0);
    bands[4] = n15.topRight;
    bands[5] = n15.bottomLeft;
    bands[6] = n15.bottomRight;
    for (int i = 0; i < 3; ++i) putQuadrants(quadrantsOf(s[16 + i]), bands, 7 + 4 * i);
    for (int i = 0; i < 8; ++i) putQuadrants(quadrantsOf(s[6 + i]), bands, 19 + 4 * i);
    bands[51] = n1.bottomRight;
    putQuadrants(quadrantsOf(s[2]), bands, 52);
    putQuadrants(quadrantsOf(s[3]), bands, 56);
    putQuadrants(quadrantsOf(region(n0.bottomRight, true, true)), bands, 60);
    return tree;
}

FilterPair standardFilters() {
    return {{0.85269867900940344, 0.37740285561265380, -0.11062440441842342, -0.02384946501938000, 0.03782845550699546},
            {0.78848561640566439, -0.41809227322221221, -0.04068941760955844, 0.06453888262893845}};
}

void forwardTransform(std::vector<double>& image, int width, const Tree& tree, const FilterPair& filters) {
    FilterBank bank(filters);
    for (const Split& split : tree.splits) {
        filterLines(bank, image, width, split, Direction::Rows, true);
        filterLines(bank, image, width, split, Direction::Columns, true);
    }
}

void inverseTransform(std::vector<double>& image, int width, const Tree& tree, const FilterPair& filters) {
    FilterBank bank(filters);
    for (auto split = tree.splits.rbegin(); split != tree.splits.rend(); ++split) {
        filterLines(bank, image, width, *split, Direction::Columns, false);
        filterLines(bank, image, width, *split, Direction::Rows, false);
    }
}

}  // namespace wsq
