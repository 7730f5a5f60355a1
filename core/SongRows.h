#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

// The folders of the library's paths, each held once however many rows are in it: a
// library has few. Past a limit a new folder is not taken (none() then), so a library
// whose every song has a folder of its own costs no table.
class SongFolders {
public:
    static constexpr quint32 none() { return 0; }
    // The folder's number, none() when it is not taken.
    quint32 numberOf(QByteArrayView folder);
    // Empty for none().
    QByteArrayView folder(quint32 number) const;

private:
    QList<QByteArray> m_folders;
    QHash<QByteArray, quint32> m_numbers;
    quint32 m_last = none(); // rows come folder by folder
};

// The library's rows in table order (record, name, path), kept small enough for a million
// songs: the texts of all rows share one UTF-8 buffer (most of their characters are ASCII,
// one byte instead of two), and a path is kept as its folder's number and the part of its
// file name that is not already the end of the row's name (a name is usually the item
// number, "-" and the file's name). A row's bookkeeping is 16 bytes. Copies share all of
// it until one of them changes, so the song manager's table, the playlist and the search
// can hold the same rows.
class SongRows {
public:
    qsizetype size() const { return m_rows.size(); }
    bool isEmpty() const { return m_rows.isEmpty(); }

    // For 0 <= row < size().
    qint64 rowId(qsizetype row) const { return m_rows.at(row).rowId; }
    QString name(qsizetype row) const;
    QString path(qsizetype row) const;
    // The length of all names together, in UTF-16 units.
    qsizetype nameCharacters() const;
    // The rows' records, in order.
    QList<qint64> records() const;

    // -1 when no row has it; rows are compared as they are stored, not made strings.
    qsizetype indexOfRecord(qint64 rowId) const;
    qsizetype indexOfName(QStringView name) const;
    qsizetype indexOfPath(QStringView path) const;

    void append(qint64 rowId, QStringView name, QStringView path);
    // The texts as UTF-8, as SQLite hands them out: kept without being decoded.
    void appendUtf8(qint64 rowId, QByteArrayView name, QByteArrayView path);
    void replace(qsizetype row, qint64 rowId, QStringView name, QStringView path);
    // Before row `row` (size(): at the end).
    void insert(qsizetype row, qint64 rowId, QStringView name, QStringView path);
    void removeAt(qsizetype row);
    void clear();

private:
    struct Row {
        qint64 rowId;
        quint32 start; // into m_text: the name, then the path as StoredPath says
        quint16 nameBytes;
        quint16 pathBytes;
    };
    // A path is its folder, then its own bytes, then the last `shared` bytes of the name.
    struct StoredPath {
        QByteArrayView folder;
        QByteArrayView own;
        QByteArrayView shared;
        qsizetype size() const { return folder.size() + own.size() + shared.size(); }
    };
    Row stored(qint64 rowId, QByteArrayView name, QByteArrayView path);
    QByteArrayView nameOf(const Row &row) const;
    StoredPath pathOf(const Row &row) const;

    QList<Row> m_rows;
    // Texts of replaced and removed rows stay until clear(): edits are few.
    QByteArray m_text;
    SongFolders m_folders;
};
