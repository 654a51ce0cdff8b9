#pragma once
// Percentiles of a benchmark's timings: the value at rank p (0..1) of the sorted values, the
// nearest rank; 0 for no values.
#include <algorithm>
#include <cstddef>
#include <vector>

namespace zq::bench {

inline double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5))];
}

}  // namespace zq::bench
