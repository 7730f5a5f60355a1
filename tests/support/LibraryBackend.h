#pragma once

#include <QString>
#include <QStringList>

class PostgresServer;

// The database a library test runs against: SQLite by default, a private PostgreSQL
// server when VANTO_TEST_LIBRARY=postgresql (CTest runs the library and song manager
// tests once each way). The test then names it through databases.ini, as a user would.
//
//   LibraryBackend backend;                  // a member of the test object
//   backend.useFor(configHome, dataHome);    // in init(): a fresh, empty library
//   backend.sideStatement("DELETE FROM play");  // another program's connection
//   if (backend.isServer()) QSKIP("...");    // for what only an SQLite file does
class LibraryBackend {
public:
    static bool isServer();
    static QString name();

    LibraryBackend();
    ~LibraryBackend();
    LibraryBackend(const LibraryBackend &) = delete;
    LibraryBackend &operator=(const LibraryBackend &) = delete;

    // Points "player" of the XDG directories the process uses at an empty library:
    // nothing to do for SQLite (a new data directory is empty); the server's library
    // is emptied and databases.ini written. False with errorString() when that failed.
    bool useFor(const QString &configHome, const QString &dataHome);
    // The same for the "config" and "data" folders of `home`, named first to the process
    // as its XDG_CONFIG_HOME and XDG_DATA_HOME.
    bool useHome(const QString &home);

    // Runs statements on the library through a connection of its own (another program);
    // false with errorString() on the first failure.
    bool sideStatement(const QString &sql);
    // One field of every stored record, in table order.
    QStringList storedColumn(const QString &column);
    // The first column of what `sql` selects, through that connection.
    QStringList sideQuery(const QString &sql);
    // Makes the library refuse `operation` ("INSERT", "UPDATE" or "DELETE") from now on,
    // with `message` as the reason.
    bool refuse(const QString &operation, const QString &message);
    // Takes that refusal back.
    bool allow(const QString &operation);

    QString errorString() const { return m_error; }
    PostgresServer *server() { return m_server; }

private:
    bool openSide();

    QString m_dataHome;
    QString m_error;
    PostgresServer *m_server = nullptr;
};
