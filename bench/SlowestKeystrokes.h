#pragma once

#include <QString>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

// Each keystroke's time and what was typed, to name the ones that make a max.
class SlowestKeystrokes {
public:
    void add(double ms, const QString &typed) { m_typed.push_back({ms, typed}); }

    // " slowest: "d" 18.74 ms ...", the five slowest first, and the line's end.
    void print() const
    {
        std::vector<std::pair<double, QString>> typed = m_typed;
        const size_t shown = std::min<size_t>(5, typed.size());
        std::partial_sort(typed.begin(), typed.begin() + qsizetype(shown), typed.end(),
                          [](const auto &a, const auto &b) { return a.first > b.first; });
        std::printf(" slowest:");
        for (size_t at = 0; at < shown; ++at)
            std::printf(" \"%s\" %.2f ms", qPrintable(typed[at].second), typed[at].first);
        std::printf("\n");
    }

private:
    std::vector<std::pair<double, QString>> m_typed;
};
