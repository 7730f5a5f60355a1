#pragma once

// A figure of the side-by-side benches: the median of its runs with their spread, so a
// difference between two programs can be told from the noise of one.

#include "bench/Median.h"

#include <QString>

#include <algorithm>
#include <vector>

struct Spread {
    double median = 0;
    double low = 0;
    double high = 0;
    int runs = 0;

    explicit Spread(const std::vector<double> &values)
        : median(::median(values)), runs(int(values.size()))
    {
        if (!values.empty()) {
            low = *std::min_element(values.begin(), values.end());
            high = *std::max_element(values.begin(), values.end());
        }
    }

    // "5.81 (5.70..5.95)", with `decimals` after the point.
    QString text(int decimals) const
    {
        return QString("%1 (%2..%3)")
            .arg(median, 0, 'f', decimals)
            .arg(low, 0, 'f', decimals)
            .arg(high, 0, 'f', decimals);
    }
};
