#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// What adding a directory tells the user when there is anything to tell: the files it
// skipped because their names cannot be stored as text, the songs the library held
// already, and, when it stopped on a failure, the cause and how many of its songs were
// stored all the same.
class ScanReport {
public:
    // Longer lists of skipped names end with the count of the rest.
    static constexpr int ListedNames = 20;

    // Files whose names are not valid UTF-8, as their raw bytes.
    void skip(const QList<QByteArray> &undecodableNames);
    // Files named to the scan (dropped) that are of no kind the song manager takes.
    void leaveOut(const QStringList &notSongs);
    // The scan stopped; several causes when putting things right failed as well.
    void fail(const QString &cause);
    // Songs of this scan that are in the library.
    void setStored(int count);
    // Files left out because a record of the library has their path already.
    void addAlreadyStored(int count);

    bool hasNews() const;
    // Whether the scan stopped on a failure.
    bool failed() const { return !m_causes.isEmpty(); }
    QString text() const;

    // A name that is not UTF-8, for the user: the bytes beyond printable ASCII as \xHH,
    // and what the name reads as in GBK when it is valid there.
    static QString shownName(const QByteArray &rawName);

private:
    QList<QByteArray> m_skipped;
    QStringList m_notSongs;
    QStringList m_causes;
    int m_stored = 0;
    int m_alreadyStored = 0;
};
