#pragma once

#include "library/LibraryAlias.h"

#include <QString>
#include <QStringList>

// The song table's columns, in the order of SongRecord's fields.
inline const QString songColumns = QStringLiteral("itemno, name, language, sing, special, path");

// Where the SQL of the library differs between its two databases. Everything else the
// store says, it says the same way to both.
struct LibraryDialect {
    QString qtDriver;          // the Qt SQL driver
    QString orderColumn;       // keeps the table's order (append order)
    QString createTable;       // the table "play", with its order column
    QString createQueueTable;  // the table "queue_entry", the players' requests
    QString listTables;        // names of the tables the database holds, readable or not
    // The current user, the schema it works in (NULL: none it may use) and the library's
    // tables it may not read (NULL: none); empty: the database has no rights
    QString unreadableTables;
    QString versionTable;      // where the schema version is kept; empty: readVersion alone
    QString readVersion;
    QStringList writeVersion;  // %1: the version
    QString beginWrite;        // a transaction that holds the write lock from its start
    QString lockItemNumbers;   // within it, the lock that item numbers are given out under
    QString highestItemNumber; // the highest numeric item number, NULL when there is none
    QString changeChannel;     // the notification other players are told changes by; empty: none
    QString announceChange;    // tells them of a committed change
    QString changeCounter;     // moves when another connection commits; empty: none
    // The change log (library_change, library_log) and the triggers that write it.
    QStringList createChangeLog;
    QString logQuietly;        // %1: whether the triggers stand aside in this transaction
    QString trueValue;
    QString falseValue;
    // Whether a failed statement ends the transaction it ran in (PostgreSQL aborts it).
    bool failureEndsTransaction = false;

    static const LibraryDialect &of(LibraryLocation::Driver driver);
};
