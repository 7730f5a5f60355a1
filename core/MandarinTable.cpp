#include "core/MandarinTable.h"

#include "MandarinTableData.h"

#include <algorithm>
#include <iterator>

namespace MandarinTable {

std::span<const uint16_t> readingsOf(char32_t c)
{
    const auto *begin = std::begin(MandarinData::codePoints);
    const auto *end = std::end(MandarinData::codePoints);
    const auto *found = std::lower_bound(begin, end, uint32_t(c));
    if (found == end || *found != c)
        return {};
    const auto at = found - begin;
    return {MandarinData::readingSyllables + MandarinData::readingStart[at],
            MandarinData::readingSyllables + MandarinData::readingStart[at + 1]};
}

QLatin1StringView syllable(uint16_t id)
{
    const auto start = MandarinData::syllableStart[id];
    return {MandarinData::syllableText + start,
            qsizetype(MandarinData::syllableStart[id + 1] - start)};
}

qsizetype syllableCount()
{
    return qsizetype(std::size(MandarinData::syllableStart)) - 1;
}

char32_t simplifiedOf(char32_t c)
{
    const auto *begin = std::begin(MandarinData::traditional);
    const auto *end = std::end(MandarinData::traditional);
    const auto *found = std::lower_bound(begin, end, uint32_t(c));
    return found != end && *found == c ? MandarinData::simplified[found - begin] : c;
}

} // namespace MandarinTable
