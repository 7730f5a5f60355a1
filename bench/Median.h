#pragma once

#include <algorithm>
#include <vector>

// The middle value of a set of measurements (the upper one of two middles); 0 for none.
template <typename Values>
double median(Values values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The value below which `share` of the measurements lie (0.99: the 99th percentile); 0
// for none.
inline double percentile(std::vector<double> values, double share)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(share * double(values.size())))];
}
