#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

// What the search looks at in one playlist entry.
struct SearchableSong {
    QString name;     // as stored: "00123-月亮代表我的心.mpg"
    QString singer;
    QString language;
};

// In-memory search over the playlist, as karaoke singers look songs up: by item
// number, pinyin initials or full pinyin (every reading of a polyphonic character
// counts), Han characters simplified or traditional, English words, and `语:粤` for
// the language. Case, spaces and punctuation never matter. A character matches any
// leading part of any of its readings, so "zh" and a half-typed "yuel" work too;
// a typed "u" also stands for ü ("nu" and "nv" both find 女).
//
// find() only reads, so any number of threads may call it at once on an index no
// one is building; build() and append() need the index to themselves. A caller that
// builds elsewhere moves the finished index in, or appends a range at a time and
// searches the part already built in between.
class SongSearch {
public:
    SongSearch();

    // Keys for every song, replacing what was built before.
    void build(const QList<SearchableSong> &songs);
    // Room for `entries` entries whose titles and singers have about `characters`
    // characters in all, so that a build a block at a time never holds two copies of
    // what it made.
    void reserve(qsizetype entries, qsizetype characters);
    // Keys for songs[from, to), numbered after the entries already built.
    void append(const QList<SearchableSong> &songs, qsizetype from, qsizetype to);
    // One entry changed as the playlist's entry at `at` changes: the entries after it
    // move on one, stay, or move back one.
    void insertAt(qsizetype at, const SearchableSong &song);
    void replaceAt(qsizetype at, const SearchableSong &song);
    void removeAt(qsizetype at);

    // What find() answered an earlier query with, on this index.
    struct Answer {
        QString query;
        QList<int> found;
    };

    // How often the room has sung entries, by entry; those not named never were.
    using TimesSung = QHash<int, int>;

    // Indexes of the matching entries, best first; ties in entry order, but of entries
    // found alike with the same title (a song and its covers), the one sung most first.
    // Ranks: exact item number, item number prefix, whole title, title start,
    // singer, anywhere in the title (for a word of Han characters: anywhere in the title,
    // then singer); within each, a match whose every typed syllable is a whole reading
    // or an initial first, and one that needs a historical reading (听 read yin) last. An empty query (or only punctuation) finds nothing.
    // Given the answer to a query that this one only narrows (a word typed on, a word
    // added), only the entries found then are looked at again: the same result, sooner.
    QList<int> find(const QString &query, const Answer *earlier = nullptr, const TimesSung *sung = nullptr) const;

    qsizetype size() const { return qsizetype(m_entries.size()); }
    // The singer of entry `entry` as given, for showing; empty outside the index.
    QString singerOf(int entry) const;
    // Its language as the search compares it ("国语"); empty outside the index.
    QString languageAt(int entry) const;

private:
    class QueryWord;
    // What searches work in, kept for the next ones (a large answer's lists would be fresh
    // pages of memory at each keystroke); shared by copies of the index.
    struct Workspace;
    class Workspaces;

    // The singer's characters follow the title's, so that an entry's are read at once.
    struct Entry {
        uint32_t title;    // into m_units
        uint16_t titleLength;
        uint16_t singerLength;
        uint32_t singer;   // into m_singerNames
        uint32_t number;   // into m_numbers: the item number without leading zeros
        uint16_t numberLength;
        uint16_t language; // into m_languages

        uint32_t titleEnd() const { return title + titleLength; }
        uint32_t singerEnd() const { return titleEnd() + singerLength; }
    };

    // What one entry adds to the index; its texts are appended to the buffers.
    struct Keys {
        Entry entry{};
        uint32_t titleHash = 0;
        uint64_t mask = 0;
    };
    // A singer's name as shown, kept once however many songs are theirs.
    struct SingerName {
        uint32_t text; // into m_singerText
        uint32_t length;
    };
    uint32_t singerNameOf(const QString &singer);
    QStringView singerText(uint32_t singer) const;
    // Twice as many slots, the singers put in again.
    void growSingerSlots();
    Keys keysOf(const SearchableSong &song);
    // Id of a character of a title or singer, recorded the first time it is seen.
    uint32_t unitOf(char32_t c);
    // How many units of `text` it appended (at most 65,535; the rest are not searched).
    uint16_t appendUnits(QStringView text);
    uint16_t languageOf(const QString &language);
    int rankOf(const Entry &entry, const QueryWord &word) const;
    // rankOf() for a word of one character, whose item number gave `kind`.
    int oneCharacterRankOf(const Entry &entry, const QueryWord &word, int kind) const;
    // rankOf() for a word of two characters.
    int twoCharacterRankOf(const Entry &entry, const QueryWord &word, int kind) const;
    bool sameTitle(uint32_t a, uint32_t b) const;
    // Entries of `found` (in entry order) that share a title, the one sung most first,
    // each in a place one of them had.
    void putSungFirst(std::span<int> found, const TimesSung &sung) const;
    // The entries of `found` (any order) as a bit each into `bits`, so that they are read
    // back in entry order; how many there are.
    size_t markEntries(const QList<int> &found, std::vector<uint64_t> &bits) const;
    // The entries of [from, to) that hold one of `wanted` in their title or singer, in
    // entry order; for an index whose entries' characters lie in entry order.
    std::vector<uint32_t> entriesHolding(const std::array<uint16_t, 4> &wanted, size_t from, size_t to) const;
    // The first entry of [from, to) whose characters end after `position` in m_units.
    size_t firstEndingAfter(uint32_t position, size_t from, size_t to) const;
    // Each candidate marked in words [from, to) of `bits` handed to `rankEntry`, in entry order.
    template <typename RankEntry>
    void rankMarked(std::span<const uint64_t> bits, size_t from, size_t to, RankEntry &&rankEntry) const;

    std::vector<Entry> m_entries;
    // Per entry: a hash of its title as searched, to find the songs sharing one.
    std::vector<uint32_t> m_titleHashes;
    // Per entry: the characterBit() of its characters and of their readings' letters.
    std::vector<uint64_t> m_masks;
    // The singers as given, one after another; each once.
    QString m_singerText;
    std::vector<SingerName> m_singerNames;
    // The singers by their names as shown: a slot holds an index into m_singerNames + 1,
    // 0 when free; at least twice as many slots as singers. Beside a hash of strings it
    // keeps no second copy of the names (some 20 MB with 300,000 singers).
    std::vector<uint32_t> m_singerSlots;
    // Two bytes a character of a title or singer: the first 65,535 different characters
    // are searched, any later one is passed over as punctuation is.
    using Unit = uint16_t;
    std::vector<Unit> m_units;
    // Whether each entry's characters follow the previous entry's in m_units (an edit
    // in the middle appends its characters at the end), so that a character is found
    // by reading m_units through.
    bool m_unitsInEntryOrder = true;
    std::string m_numbers;
    QStringList m_languages;  // folded, simplified

    // Per unit id: the character as the query compares it, and its readings.
    std::vector<char32_t> m_plain;
    std::vector<std::span<const uint16_t>> m_readings;
    std::vector<uint8_t> m_commonReadings;  // how many of m_readings are common
    std::vector<uint64_t> m_unitMasks;
    std::vector<uint32_t> m_bmpUnits;  // code point -> id + 1
    QHash<char32_t, uint32_t> m_otherUnits;
    std::shared_ptr<Workspaces> m_workspaces;
};
