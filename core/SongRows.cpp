/*
 * Keeps the rows of a large playlist compactly, as UTF-8 in one shared buffer. Each row points at
 * its name, followed by a folder number, a count of bytes shared with the end of the name, and the
 * part of the path that neither covers. stored() writes this layout and pathOf() reads it back, so
 * the two must change together. Folders are kept once in SongFolders and addressed by number.
 * Searches compare the encoded pieces directly instead of decoding each row.
 */
#include "core/SongRows.h"

#include "core/AppError.h"

#include <QVarLengthArray>

#include <limits>

namespace {

// Two bytes of a stored number.
constexpr quint32 FolderLimit = (1u << 14) - 1;

// True for the second and later bytes of a UTF-8 character, which have the form 10xxxxxx.
bool continues(char byte)
{
    return (uchar(byte) & 0xC0) == 0x80;
}

// Where `text` may be cut at or before `at` without splitting a character.
qsizetype characterStart(QByteArrayView text, qsizetype at)
{
    // An `at` equal to the size is already a boundary and is returned unchanged.
    while (at > 0 && at < text.size() && continues(text[at]))
        --at;
    return at;
}

qsizetype utf16Units(QByteArrayView text)
{
    qsizetype units = 0;
    for (const char byte : text)
        units += (continues(byte) ? 0 : 1) + (uchar(byte) >= 0xF0 ? 1 : 0); // four bytes: a surrogate pair
    return units;
}

// Seven bits a byte, the high bit set on all but the last.
qsizetype numberSize(quint32 number)
{
    // Must agree with appendNumber, as stored() counts the header with it before writing: 300
    // takes 2 bytes.
    qsizetype size = 1;
    for (; number >= 0x80; number >>= 7)
        ++size;
    return size;
}

void appendNumber(QByteArray &text, quint32 number)
{
    // The low seven bits go first: 300 is written as 0xAC 0x02.
    for (; number >= 0x80; number >>= 7)
        text.append(char(0x80 | (number & 0x7F)));
    text.append(char(number));
}

// Moves `at` past the number, so successive calls read successive numbers. There is no end check:
// `at` must stand on a number written by appendNumber.
quint32 readNumber(const char *&at)
{
    quint32 number = 0;
    for (int shift = 0;; shift += 7) {
        const uchar byte = uchar(*at++);
        number |= quint32(byte & 0x7F) << shift;
        if (!(byte & 0x80))
            return number;
    }
}

} // namespace

quint32 SongFolders::numberOf(QByteArrayView folder)
{
    if (folder.isEmpty())
        return none();
    // Songs mostly arrive folder by folder, so the last answer is tried before the hash.
    if (m_last != none() && m_folders.at(m_last - 1) == folder)
        return m_last;
    // Wraps the caller's bytes without copying, for the lookup alone; the key inserted below is an
    // owned copy.
    const auto found = m_numbers.constFind(QByteArray::fromRawData(folder.data(), folder.size()));
    if (found != m_numbers.cend())
        return m_last = found.value();
    // With the table full, a new folder gets no number and stored() writes the whole path into the
    // row instead.
    if (quint32(m_folders.size()) >= FolderLimit)
        return none();
    m_folders.append(folder.toByteArray());
    // Taken after the append, so numbers start at 1 and folder() subtracts 1 to find the entry.
    m_last = quint32(m_folders.size());
    m_numbers.insert(m_folders.last(), m_last);
    return m_last;
}

QByteArrayView SongFolders::folder(quint32 number) const
{
    return number == none() ? QByteArrayView() : QByteArrayView(m_folders.at(number - 1));
}

QByteArrayView SongRows::nameOf(const Row &row) const
{
    // A view into m_text: appending to the buffer may move it and leave the view dangling.
    return QByteArrayView(m_text.constData() + row.start, row.nameBytes);
}

SongRows::StoredPath SongRows::pathOf(const Row &row) const
{
    const char *at = m_text.constData() + row.start + row.nameBytes;
    const char *end = at + row.pathBytes;
    // The order of the two reads is the order in which stored() wrote them; what is left up to
    // `end` is the path's own part.
    const quint32 folder = readNumber(at);
    const quint32 shared = readNumber(at);
    return {m_folders.folder(folder), QByteArrayView(at, end), nameOf(row).last(shared)};
}

QString SongRows::name(qsizetype row) const
{
    return QString::fromUtf8(nameOf(m_rows.at(row)));
}

// The parts are joined before they are decoded: the name's part may start inside a character.
QString SongRows::path(qsizetype row) const
{
    const StoredPath stored = pathOf(m_rows.at(row));
    QVarLengthArray<char, 512> bytes;
    for (const QByteArrayView part : {stored.folder, stored.own, stored.shared})
        bytes.append(part.data(), part.size());
    return QString::fromUtf8(bytes.constData(), bytes.size());
}

qsizetype SongRows::nameCharacters() const
{
    qsizetype characters = 0;
    for (const Row &row : m_rows)
        characters += utf16Units(nameOf(row));
    return characters;
}

QList<qint64> SongRows::records() const
{
    QList<qint64> records;
    records.reserve(m_rows.size());
    for (const Row &row : m_rows)
        records.append(row.rowId);
    return records;
}

qsizetype SongRows::indexOfRecord(qint64 rowId) const
{
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).rowId == rowId)
            return i;
    }
    return -1;
}

qsizetype SongRows::indexOfName(QStringView name) const
{
    const QByteArray wanted = name.toUtf8();
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (nameOf(m_rows.at(i)) == wanted)
            return i;
    }
    return -1;
}

qsizetype SongRows::indexOfPath(QStringView path) const
{
    const QByteArray bytes = path.toUtf8();
    const QByteArrayView wanted(bytes);
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        const StoredPath stored = pathOf(m_rows.at(i));
        // With equal total lengths, a match of all three pieces in place means the whole path
        // matches. The folder test comes first because sliced() needs a path at least that long.
        if (stored.size() == wanted.size() && wanted.startsWith(stored.folder)
            && wanted.sliced(stored.folder.size()).startsWith(stored.own) && wanted.endsWith(stored.shared))
            return i;
    }
    return -1;
}

SongRows::Row SongRows::stored(qint64 rowId, QByteArrayView name, QByteArrayView path)
{
    // Far beyond a file name or a path (4,096 bytes): a name or path this long is cut.
    constexpr qsizetype longest = std::numeric_limits<quint16>::max();
    // The length is kept in 16 bits. The cut comes before the comparison with the file name, since
    // pathOf() takes the shared bytes from the name as stored.
    name.truncate(characterStart(name, std::min(name.size(), longest)));
    qsizetype fileStart = path.size();
    while (fileStart > 0 && path[fileStart - 1] != '/' && path[fileStart - 1] != '\\')
        --fileStart;
    const QByteArrayView file = path.sliced(fileStart);
    // Counts equal bytes from the end. For "/songs/a.mpg" named "00012-a.mpg" all 5 bytes of the
    // file are shared, so the path adds just the folder number and the count.
    qsizetype shared = 0;
    while (shared < std::min(file.size(), name.size()) && file[file.size() - 1 - shared] == name[name.size() - 1 - shared])
        ++shared;
    const quint32 folder = m_folders.numberOf(path.first(fileStart));
    // Without a folder number the directory has to stay in the row's own part.
    QByteArrayView own = path.sliced(folder == SongFolders::none() ? 0 : fileStart).chopped(shared);
    const qsizetype header = numberSize(folder) + numberSize(quint32(shared));
    // Header and own part share one 16-bit length, so the header's size is taken off the limit
    // first.
    own.truncate(characterStart(own, std::min(own.size(), longest - header)));

    constexpr qsizetype limit = std::numeric_limits<quint32>::max();
    // Checked before anything is appended, because a row's start is a 32-bit offset; on a throw
    // m_text is unchanged.
    if (m_text.size() + name.size() + header + own.size() > limit)
        throw AppError(QStringLiteral("歌曲库太大，播放列表放不下"));
    // Built before the appends, while the buffer's size is still the offset at which this row
    // begins.
    const Row row{rowId, quint32(m_text.size()), quint16(name.size()), quint16(header + own.size())};
    m_text.append(name.data(), name.size());
    appendNumber(m_text, folder);
    appendNumber(m_text, quint32(shared));
    m_text.append(own.data(), own.size());
    return row;
}

void SongRows::append(qint64 rowId, QStringView name, QStringView path)
{
    m_rows.append(stored(rowId, name.toUtf8(), path.toUtf8()));
}

void SongRows::appendUtf8(qint64 rowId, QByteArrayView name, QByteArrayView path)
{
    // Bytes that are not UTF-8 (a library written by something else) are kept as they
    // read, so that a name or path shown is also one found.
    if (!name.isValidUtf8() || !path.isValidUtf8())
        return append(rowId, QString::fromUtf8(name), QString::fromUtf8(path));
    // Already valid UTF-8, so the bytes are stored without a detour through QString.
    m_rows.append(stored(rowId, name, path));
}

void SongRows::replace(qsizetype row, qint64 rowId, QStringView name, QStringView path)
{
    // The new text goes to the end of m_text and the row is pointed at it; the old bytes stay in
    // the buffer until clear().
    m_rows[row] = stored(rowId, name.toUtf8(), path.toUtf8());
}

void SongRows::insert(qsizetype row, qint64 rowId, QStringView name, QStringView path)
{
    m_rows.insert(row, stored(rowId, name.toUtf8(), path.toUtf8()));
}

void SongRows::removeAt(qsizetype row)
{
    // Drops just the row; offsets of the other rows stay valid because m_text is not compacted.
    m_rows.removeAt(row);
}

void SongRows::clear()
{
    m_rows.clear();
    m_text.clear();
    // Folder numbers have meaning only for stored rows, so the table starts afresh together with
    // the text.
    m_folders = {};
}
