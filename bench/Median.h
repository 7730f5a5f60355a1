#pragma once

#include <algorithm>

// The middle value of a set of measurements (the upper one of two middles); 0 for none.
template <typename Values>
double median(Values values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}
