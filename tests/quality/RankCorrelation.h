// Spearman's rank correlation, ties given their mean rank.
#ifndef TESTS_QUALITY_RANKCORRELATION_H
#define TESTS_QUALITY_RANKCORRELATION_H

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

inline std::vector<double> ranks(const std::vector<double>& values) {
    std::vector<size_t> order(values.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return values[a] < values[b]; });
    std::vector<double> rank(values.size());
    for (size_t i = 0; i < order.size();) {
        size_t j = i;
        while (j + 1 < order.size() && values[order[j + 1]] == values[order[i]]) ++j;
        for (size_t k = i; k <= j; ++k) rank[order[k]] = (static_cast<double>(i) + static_cast<double>(j)) / 2 + 1;
        i = j + 1;
    }
    return rank;
}

// 1: same order, -1: reversed, 0 when either side does not vary.
inline double spearman(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> ra = ranks(a), rb = ranks(b);
    double n = static_cast<double>(a.size());
    double meanA = std::accumulate(ra.begin(), ra.end(), 0.0) / n,
           meanB = std::accumulate(rb.begin(), rb.end(), 0.0) / n;
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < ra.size(); ++i) {
        ab += (ra[i] - meanA) * (rb[i] - meanB);
        aa += (ra[i] - meanA) * (ra[i] - meanA);
        bb += (rb[i] - meanB) * (rb[i] - meanB);
    }
    return aa == 0 || bb == 0 ? 0 : ab / std::sqrt(aa * bb);
}

#endif
