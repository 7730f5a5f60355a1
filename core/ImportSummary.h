#pragma once

#include <QString>
#include <QStringList>

// What importing an old song book did, for the user: records read and imported, song
// files found and missing where the paths were mapped to, texts cut at a field's edge,
// item numbers found more than once, fields the table lacks or that were left out.
class ImportSummary {
public:
    // Missing files and repeated numbers listed; the rest are counted.
    static constexpr int Listed = 10;

    int read = 0;
    int imported = 0;
    int pathsFound = 0;
    int pathsMissing = 0;
    QStringList missingPaths;    // the first mapped paths with no file there, in table order
    int textsCut = 0;
    int repeated = 0;
    QStringList repeatedNumbers; // the first item numbers another record (of the table or the library) has
    QStringList missingFields;   // of the six, by their table names
    QStringList notes;           // fields left out and why
    bool canceled = false;
    bool replaced = false;       // the library was emptied first

    void missing(const QString &path);
    void repeatedNumber(const QString &itemNumber);

    QString text() const;
};
