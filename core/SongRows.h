#pragma once

#include <QList>
#include <QString>
#include <QStringView>

// The library's rows in table order (record, name, path), kept small enough for a million songs: the names
// and paths of all rows share one buffer instead of being two strings a row, which
// costs a third of the memory, and a row's bookkeeping is 16 bytes. Copies share that buffer until one of them changes, so
// the song manager's table, the playlist and the search can hold the same rows.
class SongRows {
public:
    qsizetype size() const { return m_rows.size(); }
    bool isEmpty() const { return m_rows.isEmpty(); }

    // For 0 <= row < size().
    qint64 rowId(qsizetype row) const { return m_rows.at(row).rowId; }
    QStringView name(qsizetype row) const;
    QStringView path(qsizetype row) const;
    // The length of all names together.
    qsizetype nameCharacters() const;
    // The rows' records, in order.
    QList<qint64> records() const;

    // -1 when no row has it.
    qsizetype indexOfRecord(qint64 rowId) const;

    // Views handed out before a change are invalid after it.
    void append(qint64 rowId, QStringView name, QStringView path);
    void replace(qsizetype row, qint64 rowId, QStringView name, QStringView path);
    // Before row `row` (size(): at the end).
    void insert(qsizetype row, qint64 rowId, QStringView name, QStringView path);
    void removeAt(qsizetype row);
    void clear();

private:
    struct Row {
        qint64 rowId;
        quint32 start; // into m_text: the name, then the path
        quint16 nameLength;
        quint16 pathLength;
    };
    Row stored(qint64 rowId, QStringView name, QStringView path);

    QList<Row> m_rows;
    // Texts of replaced and removed rows stay until clear(): edits are few.
    QString m_text;
};
