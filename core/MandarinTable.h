#pragma once

#include <QLatin1StringView>

#include <cstdint>
#include <span>

// Toneless Mandarin readings and simplified forms of Han characters, generated
// at build time from Unihan. Readings write ü as "v" (女 -> nv).
namespace MandarinTable {

// Ids of the readings of `c` (empty when it has none), into syllable(); the common
// ones first.
std::span<const uint16_t> readingsOf(char32_t c);
// How many of readingsOf(c) today's dictionaries give; the rest are historical.
qsizetype commonReadingCount(char32_t c);

// Text of a reading id: "zhang".
QLatin1StringView syllable(uint16_t id);

qsizetype syllableCount();

// Simplified form of a traditional character; `c` itself otherwise.
char32_t simplifiedOf(char32_t c);

} // namespace MandarinTable
