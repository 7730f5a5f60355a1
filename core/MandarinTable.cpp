/*
 * Finds a Han character by binary search and uses its position as an index into parallel arrays.
 * Neighbouring offsets there cut the answer out of one shared array, so readings and syllable
 * texts come back as views that copy nothing.
 */
#include "core/MandarinTable.h"

#include "MandarinTableData.h"

#include <algorithm>
#include <iterator>

namespace {

// Where `c` stands in the table; -1 when it has no readings.
qsizetype placeOf(char32_t c)
{
    const auto *begin = std::begin(MandarinData::codePoints);
    const auto *end = std::end(MandarinData::codePoints);
    const auto *found = std::lower_bound(begin, end, uint32_t(c));
    return found == end || *found != c ? -1 : found - begin;
}

} // namespace

namespace MandarinTable {

std::span<const uint16_t> readingsOf(char32_t c)
{
    const qsizetype at = placeOf(c);
    if (at < 0)
        return {};
    // The next entry's start is this entry's end, so readingStart needs a closing offset after the
    // last character.
    return {MandarinData::readingSyllables + MandarinData::readingStart[at],
            MandarinData::readingSyllables + MandarinData::readingStart[at + 1]};
}

qsizetype commonReadingCount(char32_t c)
{
    const qsizetype at = placeOf(c);
    return at < 0 ? 0 : MandarinData::commonCount[at];
}

QLatin1StringView syllable(uint16_t id)
{
    const auto start = MandarinData::syllableStart[id];
    return {MandarinData::syllableText + start,
            qsizetype(MandarinData::syllableStart[id + 1] - start)};
}

qsizetype syllableCount()
{
    // The closing offset is no syllable: valid ids run from 0 to this count minus 1, and
    // syllable() reads one entry past its id.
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
