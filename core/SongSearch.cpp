#include "core/SongSearch.h"

#include "core/MandarinTable.h"
#include "core/SongRecord.h"

#include <QStringView>
#include <QThread>

#include <algorithm>
#include <array>
#include <limits>
#include <bit>
#include <cstring>
#include <optional>
#include <mutex>
#include <thread>

namespace {

constexpr uint32_t Dropped = UINT32_MAX;
// A query word longer than this cannot be the key of a title of the name field's size.
constexpr qsizetype MaxWordLength = 63;
// Each of the six kinds of match (exact number ... anywhere in the title) in three
// grades: every typed syllable a whole common reading or its initial; some only the
// start of a common reading; some found only in a historical reading.
constexpr int Kinds = 6;
constexpr int Grades = 3;
constexpr int NoMatch = Grades * Kinds;
// Longest toneless syllable ("zhuang") with room to spare.
constexpr qsizetype MaxSyllable = 8;

bool isAsciiDigit(char32_t c) { return c >= '0' && c <= '9'; }

// A character's bit in the masks that tell at once which entries cannot match: a bit a
// Latin letter and a digit, the other characters (Han) shared out over the rest.
uint64_t characterBit(char32_t plain)
{
    if (plain >= 'a' && plain <= 'z')
        return uint64_t(1) << (plain - 'a');
    if (isAsciiDigit(plain))
        return uint64_t(1) << (26 + plain - '0');
    return uint64_t(1) << (36 + plain % 28);
}
bool isAsciiAlnum(char32_t c) { return isAsciiDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The character a search compares for `c`: plain lower-case ASCII for Latin letters
// and digits (accents and full width dropped), the simplified form of Han, the case
// fold of other letters; 0 for what is never searched (spaces, punctuation, symbols).
char32_t foldedChar(char32_t c)
{
    if (c < 0x80)
        return isAsciiAlnum(c) ? char32_t(c | 0x20 * (c >= 'A')) : 0;
    if (!QChar::isLetterOrNumber(c))
        return 0;
    if (QChar::script(c) == QChar::Script_Han) {
        const QString unified = QChar::decomposition(c); // compatibility ideographs
        return MandarinTable::simplifiedOf(unified.isEmpty() ? c : unified.at(0).unicode());
    }
    char32_t base = c;
    for (QString parts = QChar::decomposition(base); !parts.isEmpty(); parts = QChar::decomposition(base))
        base = parts.at(0).unicode();
    return isAsciiAlnum(base) ? char32_t(base | 0x20 * (base >= 'A')) : QChar::toCaseFolded(c);
}

// Calls `use` with each code point of `text`; unpaired surrogates are skipped.
template<typename Use>
void forEachCodePoint(QStringView text, Use use)
{
    const QChar *at = text.begin();
    const QChar *end = text.end();
    while (at < end) {
        const QChar unit = *at++;
        if (!unit.isSurrogate())
            use(char32_t(unit.unicode()));
        else if (unit.isHighSurrogate() && at < end && at->isLowSurrogate())
            use(QChar::surrogateToUcs4(unit, *at++));
    }
}

std::u32string folded(QStringView text)
{
    std::u32string result;
    forEachCodePoint(text, [&](char32_t c) {
        if (const char32_t plain = foldedChar(c))
            result += plain;
    });
    return result;
}

// Calls `use` with each run of `text` between spaces.
template<typename Use>
void forEachWord(QStringView text, Use use)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !text[i].isSpace())
            continue;
        if (i > start)
            use(text.mid(start, i - start));
        start = i + 1;
    }
}

QStringView withoutLeadingZeros(QStringView digits)
{
    qsizetype zeros = 0;
    while (zeros < digits.size() && digits[zeros] == QLatin1Char('0'))
        ++zeros;
    return digits.mid(zeros);
}

// "语:粤" or "語：粵": the language wanted, else nothing.
std::optional<QStringView> languageWanted(QStringView word)
{
    if (word.size() < 2 || (word[0] != QChar(u'语') && word[0] != QChar(u'語'))
        || (word[1] != QLatin1Char(':') && word[1] != QChar(u'：')))
        return std::nullopt;
    return word.mid(2);
}

// A query as the search reads it: its folded words, in order, and the language asked
// for, if any.
struct ParsedQuery {
    std::vector<std::u32string> words;
    std::optional<std::u32string> language;

    bool findsNothing() const { return words.empty() && !language; }
};

ParsedQuery parsed(QStringView query)
{
    ParsedQuery result;
    forEachWord(query, [&](QStringView word) {
        if (const auto wanted = languageWanted(word))
            result.language = folded(*wanted);
        else if (std::u32string text = folded(word); !text.empty())
            result.words.push_back(std::move(text));
    });
    return result;
}

// Whether every entry `after` finds is found by `before`: the same language, the same
// words but the last, which `after` only types on, and perhaps more words. A word that
// matches matches with every leading part of it, and so does the words' joined text;
// but for leading zeros, which an item number drops ("00" finds no number, "001" does).
bool narrows(const ParsedQuery &before, const ParsedQuery &after)
{
    if (before.findsNothing() || before.language != after.language || before.words.size() > after.words.size())
        return false;
    if (before.words.empty())
        return true;
    const size_t last = before.words.size() - 1;
    if (before.words[last].find_first_not_of(U'0') == std::u32string::npos)
        return false;
    return std::equal(before.words.begin(), before.words.begin() + last, after.words.begin())
        && after.words[last].starts_with(before.words[last]);
}

} // namespace

// A search's lists, emptied for the next search but keeping their room.
struct SongSearch::Workspace {
    using Ranked = std::array<QList<int>, NoMatch>;
    std::vector<uint64_t> candidates; // a bit an entry
    std::vector<Ranked> parts;
    // The last two answers, shared with whoever holds them. One that nobody else holds
    // any more lends its room to the next answer (the larger room if both are free, as
    // after the field is cleared): a fresh block of a few megabytes would be mapped and
    // faulted in a page at a time at every keystroke.
    std::array<QList<int>, 2> answers;
    size_t next = 0; // the slot the next answer is kept in

    QList<int> answerRoom(qsizetype size)
    {
        std::optional<size_t> freeSlot;
        for (size_t slot = 0; slot < answers.size(); ++slot)
            if (answers[slot].isDetached() && (!freeSlot || answers[slot].capacity() > answers[*freeSlot].capacity()))
                freeSlot = slot;
        QList<int> room;
        if (freeSlot) {
            room = std::move(answers[*freeSlot]);
            next = *freeSlot;
        }
        room.clear();
        room.reserve(size);
        return room;
    }
    void handedOut(const QList<int> &answer)
    {
        answers[next] = answer;
        next = 1 - next;
    }

    // The answers stay: they are shared with their holders.
    void clear()
    {
        candidates.clear();
        for (Ranked &ranked : parts)
            for (QList<int> &entries : ranked)
                entries.clear();
    }
};

class SongSearch::Workspaces {
public:
    // At most this many are kept: searches at once beyond the window's (phones) get their own.
    static constexpr size_t Kept = 2;

    class Lease {
    public:
        // Without an owner (an index moved from), the workspace is the search's alone.
        Lease(Workspaces *owner, std::unique_ptr<Workspace> workspace) : m_owner(owner), m_workspace(std::move(workspace)) {}
        Lease(const Lease &) = delete;
        Lease &operator=(const Lease &) = delete;
        ~Lease()
        {
            if (m_owner)
                m_owner->giveBack(std::move(m_workspace));
        }
        Workspace *operator->() const { return m_workspace.get(); }

    private:
        Workspaces *m_owner;
        std::unique_ptr<Workspace> m_workspace;
    };

    static Lease lease(const std::shared_ptr<Workspaces> &owner)
    {
        if (!owner)
            return Lease(nullptr, std::make_unique<Workspace>());
        const std::lock_guard lock(owner->m_lock);
        if (owner->m_spare.empty())
            return Lease(owner.get(), std::make_unique<Workspace>());
        std::unique_ptr<Workspace> workspace = std::move(owner->m_spare.back());
        owner->m_spare.pop_back();
        return Lease(owner.get(), std::move(workspace));
    }

private:
    void giveBack(std::unique_ptr<Workspace> workspace)
    {
        workspace->clear();
        const std::lock_guard lock(m_lock);
        if (m_spare.size() < Kept)
            m_spare.push_back(std::move(workspace));
    }

    std::mutex m_lock;
    std::vector<std::unique_ptr<Workspace>> m_spare;
};

SongSearch::SongSearch() : m_workspaces(std::make_shared<Workspaces>()) {}

// One word of a query compiled against the index's characters: a bit-parallel
// automaton whose state bit p says "the first p query characters are matched".
// A title character moves the state by every way it can match: itself (shift 1),
// or any leading part of any of its readings (shift by that length). Polyphones
// thus cost one step per character, never a product of readings.
class SongSearch::QueryWord {
public:
    struct Step {
        uint64_t from;  // state bits where this way of matching can start
        uint32_t shift;
    };
    // Ways of matching, from the narrowest: a character's common readings only, each
    // typed syllable whole or an initial (how a singer types a syllable when done with
    // it); common readings, any leading part; every reading, any leading part.
    enum Ways { CommonWhole, Common, Every, WaysCount };

    QueryWord(const std::u32string &text, const SongSearch &index) : m_length(qsizetype(text.size()))
    {
        for (StepTable &table : m_tables)
            table.units.assign(index.m_plain.size(), {});
        if (m_length > MaxWordLength)
            return;
        if (m_length == 1)
            m_oneCharacter.assign(index.m_plain.size(), 0);
        else if (m_length == 2)
            m_twoCharacters.assign(index.m_plain.size(), 0);
        m_digitsOnly = std::all_of(text.begin(), text.end(), isAsciiDigit);
        for (const char32_t c : text)
            m_needs |= characterBit(c);
        m_han = std::any_of(text.begin(), text.end(), [](char32_t c) { return QChar::script(c) == QChar::Script_Han; });
        if (m_digitsOnly) {
            const QString digits = QString::fromUcs4(text.data(), text.size());
            m_number = withoutLeadingZeros(digits).toLatin1().toStdString();
        }
        std::array<uint64_t, 128> ascii{};
        std::vector<std::pair<char32_t, uint64_t>> others;
        for (qsizetype p = 0; p < m_length; ++p) {
            const char32_t c = text[p];
            if (c < 0x80) {
                ascii[c] |= uint64_t(1) << p;
                continue;
            }
            auto found = std::find_if(others.begin(), others.end(), [&](const auto &o) { return o.first == c; });
            if (found == others.end())
                others.push_back({c, uint64_t(1) << p});
            else
                found->second |= uint64_t(1) << p;
        }
        // A typed "u" may stand for ü, which the readings spell "v".
        const uint64_t umlaut = ascii['v'] | ascii['u'];

        // For each reading and each length l: where its first l letters start in the query.
        const qsizetype syllables = MandarinTable::syllableCount();
        std::vector<uint64_t> syllableStarts(size_t(syllables * MaxSyllable), 0);
        const uint64_t all = (uint64_t(1) << m_length) - 1;
        for (qsizetype s = 0; s < syllables; ++s) {
            const QLatin1StringView letters = MandarinTable::syllable(uint16_t(s));
            uint64_t starts = all;
            for (qsizetype l = 0; l < letters.size() && l < MaxSyllable && starts; ++l) {
                const char letter = letters[l].toLatin1();
                starts &= (letter == 'v' ? umlaut : ascii[uchar(letter)]) >> l;
                syllableStarts[size_t(s * MaxSyllable + l)] = starts;
            }
        }

        for (size_t unit = 0; unit < index.m_plain.size(); ++unit) {
            std::array<std::array<uint64_t, MaxSyllable>, WaysCount> byShift{};
            const char32_t c = index.m_plain[unit];
            uint64_t itself = 0;
            if (c < 0x80) {
                itself = ascii[c];
            } else {
                for (const auto &[other, where] : others)
                    if (other == c)
                        itself = where;
            }
            for (auto &ways : byShift)
                ways[0] = itself;
            const std::span<const uint16_t> readings = index.m_readings[unit];
            for (size_t r = 0; r < readings.size(); ++r) {
                const uint16_t s = readings[r];
                const bool common = r < index.m_commonReadings[unit];
                const qsizetype whole = qMin(MandarinTable::syllable(s).size(), MaxSyllable) - 1;
                for (qsizetype l = 0; l < MaxSyllable; ++l) {
                    const uint64_t starts = syllableStarts[size_t(s * MaxSyllable + l)];
                    byShift[Every][l] |= starts;
                    if (common)
                        byShift[Common][l] |= starts;
                    if (common && (l == 0 || l == whole))
                        byShift[CommonWhole][l] |= starts;
                }
            }
            uint8_t matches = 0;
            for (int ways = 0; ways < WaysCount; ++ways) {
                StepTable &table = m_tables[size_t(ways)];
                UnitSteps &steps = table.units[unit];
                steps.byOne = byShift[size_t(ways)][0];
                steps.longer = uint32_t(table.longer.size());
                for (qsizetype l = 1; l < MaxSyllable; ++l)
                    if (const uint64_t from = byShift[size_t(ways)][size_t(l)])
                        table.longer.push_back({from, uint32_t(l + 1)});
                steps.longerEnd = uint32_t(table.longer.size());
                if (byShift[size_t(ways)][0] & 1)
                    matches |= uint8_t(1 << ways);
            }
            if (m_length == 1)
                m_oneCharacter[unit] = matches;
            if (m_length != 2)
                continue;
            uint16_t takes = 0;
            for (int ways = 0; ways < WaysCount; ++ways) {
                const auto &from = byShift[size_t(ways)];
                takes |= uint16_t((from[0] & 1) << ways | (from[0] >> 1 & 1) << (TakesSecond + ways)
                                  | (from[1] & 1) << (TakesBoth + ways));
            }
            m_twoCharacters[unit] = takes;
        }
        if (m_length == 1)
            fillOneCharacterRanks();
    }

    bool fits() const { return m_length <= MaxWordLength; }
    bool digitsOnly() const { return m_digitsOnly; }
    // Typed in Han characters, not in pinyin.
    bool han() const { return m_han; }
    const std::string &number() const { return m_number; }
    // A word of one character, which a unit matches or not: what scan() would find is
    // read from waysOfUnits(), without the automaton.
    bool oneCharacter() const { return !m_oneCharacter.empty(); }
    // For a word of one character: the units it matches, if there are at most four
    // (the rest of the array repeats the first); none otherwise.
    std::optional<std::array<Unit, 4>> fewMatchingUnits() const
    {
        std::array<Unit, 4> units{};
        size_t count = 0;
        for (size_t unit = 0; unit < m_oneCharacter.size(); ++unit)
            if (m_oneCharacter[unit] && count++ < units.size())
                units[count - 1] = Unit(unit);
        if (count == 0 || count > units.size())
            return std::nullopt;
        std::fill(units.begin() + qsizetype(count), units.end(), units[0]);
        return units;
    }
    // A word of two characters is matched where one unit takes both, or one takes the
    // first and the next unit the second: what scan() would find is read from what each
    // unit takes, without the automaton.
    bool twoCharacters() const { return !m_twoCharacters.empty(); }
    // Per unit id, a bit for each of the Ways in three groups: it takes the first
    // character alone (from bit 0), the second alone (from TakesSecond), both at once
    // (from TakesBoth).
    static constexpr int TakesSecond = WaysCount;
    static constexpr int TakesBoth = 2 * WaysCount;
    static constexpr uint16_t EachWays = (1 << WaysCount) - 1;
    const uint16_t *takenByUnits() const { return m_twoCharacters.data(); }
    // The bits of an entry's mask this word needs to match it.
    uint64_t needs() const { return m_needs; }
    // Per unit id, a bit for each of the Ways it matches the character in.
    const uint8_t *waysOfUnits() const { return m_oneCharacter.data(); }

    struct Found {
        bool anywhere = false;
        bool atStart = false;
        bool whole = false;
    };

    // The rank of an entry whose item number gave `kind` (Kinds: none), its title and
    // singer found for each of the Ways by `titleFound` and `singerHolds`.
    template<typename TitleFound, typename SingerHolds>
    int rankFrom(int kind, TitleFound titleFound, SingerHolds singerHolds) const
    {
        const auto kindOf = [&](Ways ways) {
            const Found title = titleFound(ways);
            if (title.whole)
                return std::min(kind, 2);
            if (title.atStart)
                return std::min(kind, 3);
            // Characters typed are a title's more often than a singer's; pinyin initials are
            // a singer's as often.
            const int inTitle = m_han ? 4 : 5;
            const int inSinger = m_han ? 5 : 4;
            if (m_han && title.anywhere)
                return std::min(kind, inTitle);
            if (kind > inSinger && singerHolds(ways))
                return inSinger;
            return title.anywhere ? std::min(kind, inTitle) : kind;
        };
        const int found = kindOf(Every);
        if (found == Kinds)
            return NoMatch;
        // Of two songs found alike, the one every typed syllable names wholly comes first,
        // and one found only through a reading nobody uses last.
        int grade = 0;
        if (found >= 2 && kindOf(CommonWhole) != found)
            grade = kindOf(Common) == found ? 1 : 2;
        return Grades * found + grade;
    }

    // For a word of one character, what an entry holds of it: the Ways (a bit each) its
    // title's first unit, any unit of its title and any of its singer match it in.
    struct Held {
        uint8_t first;
        uint8_t title;
        uint8_t singer;
        bool oneUnitTitle;
    };
    int oneCharacterRank(int kind, Held held) const
    {
        return m_oneCharacterRanks[size_t(kind == 1) << 10 | size_t(held.oneUnitTitle) << 9 | size_t(held.first) << 6
                                   | size_t(held.title) << 3 | held.singer];
    }

    Found scan(const Unit *begin, const Unit *end, Ways ways = Every) const
    {
        const uint64_t goal = uint64_t(1) << m_length;
        const StepTable &table = m_tables[size_t(ways)];
        uint64_t anywhere = 1;
        uint64_t atStart = 1;
        Found found;
        for (const Unit *unit = begin; unit < end; ++unit) {
            const UnitSteps &steps = table.units[*unit];
            uint64_t nextAnywhere = (anywhere & steps.byOne) << 1;
            uint64_t nextAtStart = (atStart & steps.byOne) << 1;
            const Step *last = table.longer.data() + steps.longerEnd;
            for (const Step *step = table.longer.data() + steps.longer; step < last; ++step) {
                nextAnywhere |= (anywhere & step->from) << step->shift;
                nextAtStart |= (atStart & step->from) << step->shift;
            }
            found.anywhere |= (nextAnywhere & goal) != 0;
            found.atStart |= (nextAtStart & goal) != 0;
            anywhere = nextAnywhere | 1;
            atStart = nextAtStart;
            if (found.anywhere && !atStart)
                return found;
        }
        found.whole = (atStart & goal) != 0;
        return found;
    }

private:
    // Every rank a word of one character can give, by what an entry holds of it: a
    // table read instead of working the rank out for each of a million entries.
    void fillOneCharacterRanks()
    {
        static_assert(WaysCount <= 3 && NoMatch < 256);
        m_oneCharacterRanks.resize(size_t(1) << 11);
        for (size_t at = 0; at < m_oneCharacterRanks.size(); ++at) {
            const int kind = at >> 10 ? 1 : Kinds;
            const bool oneUnitTitle = (at >> 9) & 1;
            const uint8_t first = (at >> 6) & 7;
            const uint8_t title = (at >> 3) & 7;
            const uint8_t singer = at & 7;
            m_oneCharacterRanks[at] = uint8_t(rankFrom(kind, [&](Ways ways) {
                const bool atStart = first & (1 << ways);
                return Found{(title & (1 << ways)) != 0, atStart, atStart && oneUnitTitle};
            }, [&](Ways ways) { return (singer & (1 << ways)) != 0; }));
        }
    }

    // How a unit moves the state: by one (itself, a reading's first letter), in one
    // step; by more (a reading's longer leading parts), in those of `longer` from
    // `longer` to `longerEnd`, which initials and Han characters never need.
    struct UnitSteps {
        uint64_t byOne = 0; // state bits where a way of matching one query character starts
        uint32_t longer = 0;
        uint32_t longerEnd = 0;
    };
    struct StepTable {
        std::vector<Step> longer;
        std::vector<UnitSteps> units; // per unit id
    };


    qsizetype m_length;
    bool m_digitsOnly = false;
    bool m_han = false;
    std::string m_number;
    std::array<StepTable, WaysCount> m_tables;
    // For a word of one character: per unit id, a bit for each of the Ways it matches in;
    // and its rank by Held (oneCharacterRank()).
    std::vector<uint8_t> m_oneCharacter;
    std::vector<uint8_t> m_oneCharacterRanks;
    // For a word of two characters: per unit id, what it takes of them (takenByUnits()).
    std::vector<uint16_t> m_twoCharacters;
    uint64_t m_needs = 0;
};

void SongSearch::build(const QList<SearchableSong> &songs)
{
    *this = SongSearch();
    m_entries.reserve(size_t(songs.size()));
    m_units.reserve(size_t(songs.size()) * 16);
    append(songs, 0, songs.size());
}

void SongSearch::reserve(qsizetype entries, qsizetype characters)
{
    m_entries.reserve(size_t(entries));
    m_titleHashes.reserve(size_t(entries));
    m_masks.reserve(size_t(entries));
    m_units.reserve(size_t(characters));
}

void SongSearch::append(const QList<SearchableSong> &songs, qsizetype from, qsizetype to)
{
    for (qsizetype i = from; i < to; ++i) {
        const Keys keys = keysOf(songs[i]);
        m_entries.push_back(keys.entry);
        m_titleHashes.push_back(keys.titleHash);
        m_masks.push_back(keys.mask);
    }
}

void SongSearch::insertAt(qsizetype at, const SearchableSong &song)
{
    m_unitsInEntryOrder &= size_t(at) == m_entries.size();
    const Keys keys = keysOf(song);
    m_entries.insert(m_entries.begin() + at, keys.entry);
    m_titleHashes.insert(m_titleHashes.begin() + at, keys.titleHash);
    m_masks.insert(m_masks.begin() + at, keys.mask);
}

void SongSearch::replaceAt(qsizetype at, const SearchableSong &song)
{
    // The old keys stay unused in the buffers: edits are few beside the songs.
    m_unitsInEntryOrder &= size_t(at) + 1 == m_entries.size();
    const Keys keys = keysOf(song);
    m_entries[size_t(at)] = keys.entry;
    m_titleHashes[size_t(at)] = keys.titleHash;
    m_masks[size_t(at)] = keys.mask;
}

void SongSearch::removeAt(qsizetype at)
{
    m_entries.erase(m_entries.begin() + at);
    m_titleHashes.erase(m_titleHashes.begin() + at);
    m_masks.erase(m_masks.begin() + at);
}

SongSearch::Keys SongSearch::keysOf(const SearchableSong &song)
{
    if (m_bmpUnits.empty())
        m_bmpUnits.assign(0x10000, 0);
    const SongRules::NameParts parts = SongRules::namePartsOf(song.name);
    Keys keys;
    Entry &entry = keys.entry;
    const QStringView number = withoutLeadingZeros(parts.number);
    entry.number = uint32_t(m_numbers.size());
    entry.numberLength = uint16_t(number.size());
    for (const QChar digit : number)
        m_numbers += char(digit.unicode());
    entry.title = uint32_t(m_units.size());
    entry.titleLength = appendUnits(parts.title);
    entry.singerLength = SongRules::knownSinger(song.singer).isEmpty() ? 0 : appendUnits(song.singer);
    entry.singer = singerNameOf(song.singer.trimmed());
    entry.language = languageOf(song.language);
    keys.titleHash = uint32_t(qHashRange(m_units.begin() + entry.title, m_units.begin() + entry.titleEnd()));
    for (uint32_t at = entry.title; at < entry.singerEnd(); ++at)
        keys.mask |= m_unitMasks[m_units[at]];
    return keys;
}

uint32_t SongSearch::singerNameOf(const QString &singer)
{
    if (m_singerSlots.size() < 2 * (m_singerNames.size() + 1))
        growSingerSlots();
    const size_t last = m_singerSlots.size() - 1;
    for (size_t slot = qHash(QStringView(singer)) & last;; slot = (slot + 1) & last) {
        uint32_t &held = m_singerSlots[slot];
        if (held != 0 && singerText(held - 1) == singer)
            return held - 1;
        if (held == 0) {
            m_singerNames.push_back({uint32_t(m_singerText.size()), uint32_t(singer.size())});
            m_singerText += singer;
            held = uint32_t(m_singerNames.size());
            return held - 1;
        }
    }
}

QStringView SongSearch::singerText(uint32_t singer) const
{
    const SingerName &name = m_singerNames[singer];
    return QStringView(m_singerText).mid(name.text, name.length);
}

void SongSearch::growSingerSlots()
{
    m_singerSlots.assign(std::max<size_t>(64, 2 * m_singerSlots.size()), 0);
    const size_t last = m_singerSlots.size() - 1;
    for (uint32_t singer = 0; singer < m_singerNames.size(); ++singer) {
        size_t slot = qHash(singerText(singer)) & last;
        while (m_singerSlots[slot] != 0)
            slot = (slot + 1) & last;
        m_singerSlots[slot] = singer + 1;
    }
}

QString SongSearch::singerOf(int entry) const
{
    if (entry < 0 || size_t(entry) >= m_entries.size())
        return {};
    return singerText(m_entries[size_t(entry)].singer).toString();
}

QString SongSearch::languageAt(int entry) const
{
    if (entry < 0 || size_t(entry) >= m_entries.size())
        return {};
    return m_languages.value(m_entries[size_t(entry)].language);
}

uint32_t SongSearch::unitOf(char32_t c)
{
    uint32_t *known = c < 0x10000 ? &m_bmpUnits[c] : &m_otherUnits[c];
    if (*known == 0) {
        if (const char32_t plain = foldedChar(c); plain && m_plain.size() < std::numeric_limits<Unit>::max()) {
            // A traditional character the tables leave out reads as its simplified form.
            const char32_t read = MandarinTable::readingsOf(c).empty() ? plain : c;
            m_plain.push_back(plain);
            m_readings.push_back(MandarinTable::readingsOf(read));
            m_commonReadings.push_back(uint8_t(MandarinTable::commonReadingCount(read)));
            // The unit itself, and every letter of its readings: a typed letter matches
            // one of these or nothing, and a typed "u" also a "v".
            uint64_t mask = characterBit(plain);
            for (const uint16_t reading : m_readings.back())
                for (const char letter : MandarinTable::syllable(reading))
                    mask |= characterBit(char32_t(letter)) | (letter == 'v' ? characterBit('u') : 0);
            m_unitMasks.push_back(mask);
            *known = uint32_t(m_plain.size());
        } else {
            *known = Dropped;
        }
    }
    return *known == Dropped ? Dropped : *known - 1;
}

uint16_t SongSearch::appendUnits(QStringView text)
{
    const size_t start = m_units.size();
    forEachCodePoint(text, [&](char32_t c) {
        if (const uint32_t unit = unitOf(c); unit != Dropped)
            m_units.push_back(Unit(unit));
    });
    m_units.resize(std::min(m_units.size(), start + std::numeric_limits<uint16_t>::max()));
    return uint16_t(m_units.size() - start);
}

uint16_t SongSearch::languageOf(const QString &language)
{
    const std::u32string key = folded(language);
    const QString text = QString::fromUcs4(key.data(), qsizetype(key.size()));
    qsizetype at = m_languages.indexOf(text);
    if (at < 0) {
        at = m_languages.size();
        m_languages.append(text);
    }
    return uint16_t(at);
}

inline int SongSearch::oneCharacterRankOf(const Entry &entry, const QueryWord &word, int kind) const
{
    const Unit *units = m_units.data();
    // The first keystroke, which looks at the whole library: the Ways its first unit,
    // any of the title's and any of the singer's match it in, in one pass, and the
    // rank those give read from the word's table.
    const uint8_t *waysOf = word.waysOfUnits();
    const Unit *title = units + entry.title;
    const Unit *titleEnd = title + entry.titleLength;
    const Unit *singerEnd = titleEnd + entry.singerLength;
    uint8_t titleWays = 0;
    uint8_t singerWays = 0;
    for (const Unit *at = title; at < titleEnd; ++at)
        titleWays |= waysOf[*at];
    for (const Unit *at = titleEnd; at < singerEnd; ++at)
        singerWays |= waysOf[*at];
    const uint8_t firstWays = entry.titleLength > 0 ? waysOf[*title] : 0;
    return word.oneCharacterRank(kind, {firstWays, titleWays, singerWays, entry.titleLength == 1});
}

int SongSearch::twoCharacterRankOf(const Entry &entry, const QueryWord &word, int kind) const
{
    // The second keystroke, which looks at most of what the first found: the Ways the
    // title and the singer match the word in, a bit each, from what their units take.
    using Word = QueryWord;
    const uint16_t *takes = word.takenByUnits();
    const Unit *title = m_units.data() + entry.title;
    const Unit *titleEnd = title + entry.titleLength;
    const auto waysWithin = [&](const Unit *begin, const Unit *end) {
        uint16_t previous = 0;
        uint16_t found = 0;
        for (const Unit *at = begin; at < end; ++at) {
            const uint16_t unit = takes[*at];
            found |= (previous & unit >> Word::TakesSecond) | unit >> Word::TakesBoth;
            previous = unit;
        }
        return uint16_t(found & Word::EachWays);
    };
    const uint16_t inTitle = waysWithin(title, titleEnd);
    std::optional<uint16_t> inSinger;
    const auto singerWays = [&] {
        if (!inSinger)
            inSinger = waysWithin(titleEnd, titleEnd + entry.singerLength);
        return *inSinger;
    };
    if (kind == Kinds && !inTitle && !singerWays())
        return NoMatch;
    const uint16_t first = entry.titleLength > 0 ? takes[title[0]] : 0;
    const uint16_t second = entry.titleLength > 1 ? takes[title[1]] : 0;
    const uint16_t bothInFirst = first >> Word::TakesBoth;
    const uint16_t oneEach = first & second >> Word::TakesSecond;
    const uint16_t atStart = (bothInFirst | oneEach) & Word::EachWays;
    const uint16_t whole = (entry.titleLength == 1 ? bothInFirst : entry.titleLength == 2 ? oneEach : 0) & Word::EachWays;
    return word.rankFrom(kind, [&](Word::Ways ways) {
        return Word::Found{(inTitle >> ways & 1) != 0, (atStart >> ways & 1) != 0, (whole >> ways & 1) != 0};
    }, [&](Word::Ways ways) { return (singerWays() >> ways & 1) != 0; });
}

int SongSearch::rankOf(const Entry &entry, const QueryWord &word) const
{
    int kind = Kinds;
    if (word.digitsOnly() && !word.number().empty()) {
        const std::string_view number(m_numbers.data() + entry.number, entry.numberLength);
        if (number == word.number())
            return 0;
        if (number.starts_with(word.number()))
            kind = 1;
    }
    if (word.oneCharacter())
        return oneCharacterRankOf(entry, word, kind);
    if (word.twoCharacters())
        return twoCharacterRankOf(entry, word, kind);
    const Unit *units = m_units.data();
    return word.rankFrom(kind, [&](QueryWord::Ways ways) {
        return word.scan(units + entry.title, units + entry.titleEnd(), ways);
    }, [&](QueryWord::Ways ways) {
        return word.scan(units + entry.titleEnd(), units + entry.singerEnd(), ways).anywhere;
    });
}

bool SongSearch::sameTitle(uint32_t a, uint32_t b) const
{
    const Entry &first = m_entries[a];
    const Entry &second = m_entries[b];
    return m_titleHashes[a] == m_titleHashes[b]
        && std::equal(m_units.begin() + first.title, m_units.begin() + first.titleEnd(), m_units.begin() + second.title,
                      m_units.begin() + second.titleEnd());
}

void SongSearch::putSungFirst(std::span<int> found, const TimesSung &sung) const
{
    // The titles of the songs sung that are among those found: a few at most.
    std::vector<uint32_t> titles;
    for (auto at = sung.cbegin(); at != sung.cend(); ++at)
        if (at.value() > 0 && std::binary_search(found.begin(), found.end(), at.key()))
            titles.push_back(m_titleHashes[size_t(at.key())]);
    if (titles.empty())
        return;
    std::sort(titles.begin(), titles.end());
    // Where the songs of those titles stand, title by title, each title's in entry order.
    std::vector<std::pair<uint32_t, size_t>> places;
    for (size_t i = 0; i < found.size(); ++i)
        if (const uint32_t hash = m_titleHashes[size_t(found[i])]; std::binary_search(titles.begin(), titles.end(), hash))
            places.push_back({hash, i});
    std::stable_sort(places.begin(), places.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<bool> done(places.size(), false);
    for (size_t first = 0; first < places.size(); ++first) {
        if (done[first])
            continue;
        // One title: the songs whose title is that one (a hash may be shared by others).
        std::vector<size_t> at;
        for (size_t other = first; other < places.size() && places[other].first == places[first].first; ++other)
            if (!done[other] && sameTitle(uint32_t(found[places[first].second]), uint32_t(found[places[other].second]))) {
                done[other] = true;
                at.push_back(places[other].second);
            }
        std::vector<int> songs;
        for (const size_t i : at)
            songs.push_back(found[i]);
        std::stable_sort(songs.begin(), songs.end(), [&](int a, int b) { return sung.value(a) > sung.value(b); });
        for (size_t i = 0; i < at.size(); ++i)
            found[at[i]] = songs[i];
    }
}

namespace {
// The set bits of words [from, to), one after another.
class SetBits {
public:
    SetBits(std::span<const uint64_t> bits, size_t from, size_t to)
        : m_bits(bits), m_word(from), m_end(to), m_rest(from < to ? bits[from] : 0)
    {
        skipEmpty();
    }
    bool done() const { return m_word >= m_end; }
    uint32_t operator*() const { return uint32_t(m_word * 64 + size_t(std::countr_zero(m_rest))); }
    void next()
    {
        m_rest &= m_rest - 1;
        skipEmpty();
    }
    void skip(int count)
    {
        for (; count > 0 && !done(); --count)
            next();
    }

private:
    void skipEmpty()
    {
        while (!m_rest && ++m_word < m_end)
            m_rest = m_bits[m_word];
    }

    std::span<const uint64_t> m_bits;
    size_t m_word;
    size_t m_end;
    uint64_t m_rest;
};
} // namespace

template <typename RankEntry>
void SongSearch::rankMarked(std::span<const uint64_t> bits, size_t from, size_t to, RankEntry &&rankEntry) const
{
    // Candidates lie scattered over a library far larger than the caches, and each
    // waits for memory twice (its entry, then its characters) unless asked for early:
    // the entries some candidates ahead, the characters of those whose entry has come.
    constexpr int EntriesAhead = 16;
    constexpr int UnitsAhead = 8;
    SetBits entryAhead(bits, from, to);
    entryAhead.skip(EntriesAhead);
    SetBits unitsAhead(bits, from, to);
    unitsAhead.skip(UnitsAhead);
    for (SetBits at(bits, from, to); !at.done(); at.next()) {
        if (!entryAhead.done()) {
            __builtin_prefetch(&m_entries[*entryAhead]);
            entryAhead.next();
        }
        if (!unitsAhead.done()) {
            const Entry &entry = m_entries[*unitsAhead];
            __builtin_prefetch(m_units.data() + entry.title);
            __builtin_prefetch(m_units.data() + entry.singerEnd() - 1);
            unitsAhead.next();
        }
        rankEntry(*at);
    }
}

size_t SongSearch::firstEndingAfter(uint32_t position, size_t from, size_t to) const
{
    // Walked on one by one: the entries are read in order once over the whole scan, which
    // the memory streams in; leaps from entry to entry waited for it at each hit.
    size_t entry = from;
    while (entry < to && m_entries[entry].singerEnd() <= position)
        ++entry;
    return entry;
}

std::vector<uint32_t> SongSearch::entriesHolding(const std::array<Unit, 4> &wanted, size_t from, size_t to) const
{
    std::vector<uint32_t> found;
    if (from >= to)
        return found;
    const Unit *units = m_units.data();
    const Unit *at = units + m_entries[from].title;
    const Unit *end = units + m_entries[to - 1].singerEnd();
    const auto holds = [&](Unit unit) {
        return (unit == wanted[0]) | (unit == wanted[1]) | (unit == wanted[2]) | (unit == wanted[3]);
    };
    // Most runs of characters hold none: eight are compared at once.
    using Lanes = Unit __attribute__((vector_size(16)));
    constexpr ptrdiff_t LaneCount = ptrdiff_t(sizeof(Lanes) / sizeof(Unit));
    constexpr ptrdiff_t Run = 4 * LaneCount;
    const std::array<Lanes, 4> each{Lanes{} + wanted[0], Lanes{} + wanted[1], Lanes{} + wanted[2], Lanes{} + wanted[3]};
    const auto runHoldsAny = [&](const Unit *run) {
        Lanes any{};
        for (ptrdiff_t part = 0; part < Run; part += LaneCount) {
            Lanes lanes;
            std::memcpy(&lanes, run + part, sizeof lanes);
            any |= (lanes == each[0]) | (lanes == each[1]) | (lanes == each[2]) | (lanes == each[3]);
        }
        uint64_t halves[2];
        std::memcpy(halves, &any, sizeof halves);
        return (halves[0] | halves[1]) != 0;
    };
    size_t entry = from;
    while (at < end) {
        if (end - at >= Run && !runHoldsAny(at)) {
            at += Run;
            continue;
        }
        for (const Unit *stop = at + std::min(Run, end - at); at < stop; ++at) {
            if (!holds(*at))
                continue;
            const uint32_t position = uint32_t(at - units);
            entry = firstEndingAfter(position, entry, to);
            // Not in a gap an entry removed left; the rest of the entry need not be read.
            if (entry < to && m_entries[entry].title <= position) {
                found.push_back(uint32_t(entry));
                at = units + m_entries[entry].singerEnd() - 1;
            }
        }
    }
    return found;
}

size_t SongSearch::markEntries(const QList<int> &found, std::vector<uint64_t> &bits) const
{
    // Read back a word at a time: no sort of a result of half a million, and no list of
    // them in entry order written and read again.
    bits.assign((m_entries.size() + 63) / 64, 0);
    size_t count = 0;
    for (const int i : found)
        if (i >= 0 && size_t(i) < m_entries.size()) {
            uint64_t &word = bits[size_t(i) / 64];
            const uint64_t bit = uint64_t(1) << (size_t(i) % 64);
            count += (word & bit) == 0;
            word |= bit;
        }
    return count;
}

QList<int> SongSearch::find(const QString &query, const Answer *earlier, const TimesSung *sung) const
{
    const ParsedQuery asked = parsed(query);
    if (asked.findsNothing())
        return {};
    std::vector<bool> languageAllowed;
    if (asked.language) {
        const QString prefix = QString::fromUcs4(asked.language->data(), qsizetype(asked.language->size()));
        for (const QString &language : m_languages)
            languageAllowed.push_back(language.startsWith(prefix));
    }
    std::vector<QueryWord> words;
    std::u32string joined;
    for (const std::u32string &text : asked.words) {
        words.emplace_back(text, *this);
        if (!words.back().fits())
            return {};
        joined += text;
    }
    // What an entry's mask must hold for any word to match it as a word or joined
    // with the others; a word of digits may be an item number instead.
    uint64_t needed = 0;
    for (const QueryWord &word : words)
        if (!word.digitsOnly())
            needed |= word.needs();
    std::optional<QueryWord> whole;
    if (words.size() > 1)
        whole.emplace(joined, *this);

    // Only the entries an earlier, wider query found can match; they are looked at in
    // entry order, so ties keep it.
    const Workspaces::Lease workspace = Workspaces::lease(m_workspaces);
    const std::vector<uint64_t> *candidates = nullptr;
    size_t count = m_entries.size();
    if (earlier && narrows(parsed(earlier->query), asked)) {
        count = markEntries(earlier->found, workspace->candidates);
        candidates = &workspace->candidates;
    }

    // A character that a few units stand for (a Han character, its traditional form) is
    // looked for in the characters themselves, read straight through: the masks tell
    // too little for it, sharing a bit among many Han characters.
    const bool firstKeystroke = !candidates && words.size() == 1 && words[0].oneCharacter() && !words[0].digitsOnly();
    const std::optional<std::array<Unit, 4>> held =
        firstKeystroke && m_unitsInEntryOrder ? words[0].fewMatchingUnits() : std::nullopt;

    // The mask and the language rule most entries out before any is ranked.
    const auto admitted = [&](size_t i) {
        return (m_masks[i] & needed) == needed && (languageAllowed.empty() || languageAllowed[m_entries[i].language]);
    };
    using Ranked = Workspace::Ranked;
    const auto rankEntry = [&](size_t i, Ranked &byRank) {
        if (!admitted(i))
            return;
        const Entry &entry = m_entries[i];
        int rank = 0;
        for (const QueryWord &word : words)
            if ((rank = std::max(rank, rankOf(entry, word))) == NoMatch)
                break;
        if (whole && whole->fits())
            rank = std::min(rank, rankOf(entry, *whole));
        if (rank < NoMatch)
            byRank[rank].append(int(i));
    };
    const auto rankRange = [&](size_t from, size_t to, Ranked &byRank) {
        if (held) {
            for (const uint32_t i : entriesHolding(*held, from, to))
                rankEntry(i, byRank);
            return;
        }
        if (firstKeystroke) {
            // Over the whole library: the loop left as short as it can be.
            const QueryWord &word = words[0];
            for (size_t i = from; i < to; ++i) {
                if (!admitted(i))
                    continue;
                if (const int rank = oneCharacterRankOf(m_entries[i], word, Kinds); rank < NoMatch)
                    byRank[size_t(rank)].append(int(i));
            }
            return;
        }
        if (candidates) {
            rankMarked(*candidates, from, to, [&](uint32_t i) { rankEntry(i, byRank); });
            return;
        }
        for (size_t i = from; i < to; ++i)
            rankEntry(i, byRank);
    };
    // A large library is ranked in consecutive parts at once, one per core the process
    // may use (a keystroke must not take more than a frame); the parts are joined in
    // order, so ties keep the entry order.
    // An earlier answer's entries lie scattered, each waiting for memory: fewer are worth
    // a thread.
    const size_t entriesWorthAThread = candidates ? 2048 : 16384;
    const size_t parts = std::clamp<size_t>(count / entriesWorthAThread, 1, size_t(std::max(1, QThread::idealThreadCount())));
    // Never fewer: a part dropped would give its room back, to be mapped afresh later.
    if (workspace->parts.size() < parts)
        workspace->parts.resize(parts);
    const std::span<Ranked> rankedParts(workspace->parts.data(), parts);
    // Where each part starts: entries, or the candidates' words, cut so that each part
    // has as many candidates as the next.
    std::vector<size_t> starts(parts + 1, 0);
    if (candidates) {
        const std::vector<uint64_t> &bits = *candidates;
        size_t part = 1;
        size_t seen = 0;
        for (size_t word = 0; word < bits.size() && part < parts; ++word) {
            seen += size_t(std::popcount(bits[word]));
            for (; part < parts && seen * parts >= count * part; ++part)
                starts[part] = word + 1;
        }
        for (; part <= parts; ++part)
            starts[part] = bits.size();
    } else {
        for (size_t part = 1; part <= parts; ++part)
            starts[part] = std::min(count, part * ((count + parts - 1) / parts));
    }
    std::vector<std::jthread> helpers;
    for (size_t part = 1; part < parts; ++part)
        helpers.emplace_back([&, part] { rankRange(starts[part], starts[part + 1], rankedParts[part]); });
    rankRange(starts[0], starts[1], rankedParts[0]);
    helpers.clear();
    qsizetype total = 0;
    for (const Ranked &ranked : rankedParts)
        for (const QList<int> &entries : ranked)
            total += entries.size();
    // Nothing found is the null list it always was, not an empty one with a room.
    if (total == 0)
        return {};
    QList<int> found = workspace->answerRoom(total);
    for (size_t rank = 0; rank < NoMatch; ++rank) {
        const qsizetype from = found.size();
        for (const Ranked &ranked : rankedParts)
            found += ranked[rank];
        if (sung && !sung->isEmpty() && found.size() > from + 1)
            putSungFirst(std::span<int>(found.data() + from, size_t(found.size() - from)), *sung);
    }
    workspace->handedOut(found);
    return found;
}
