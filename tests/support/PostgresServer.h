#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

// A private PostgreSQL server for one test process: a fresh cluster in a temporary
// directory, reachable only through a Unix socket there. Test roles log in with a
// SCRAM password; the fixture's own superuser is trusted. Run as root, the server and
// its tools run as the "postgres" user. The server is stopped and the directory removed
// when the object goes, also when a test failed.
//
//   PostgresServer server;                          // a member of the test object
//   VANTO_REQUIRE_POSTGRES(server);                 // in initTestCase
//   QVERIFY2(server.createRole("singer", "secret"), qPrintable(server.errorString()));
//   QVERIFY(server.createDatabase("karaoke", "singer"));
//   server.writeServiceFile(dir + "/pg_service.conf", "karaoke", "karaoke", "singer");
//   server.writePgpass(dir + "/pgpass", "singer", "secret");
//   qputenv("PGSERVICEFILE", ...); qputenv("PGPASSFILE", ...);
//   db.setConnectOptions("service=karaoke");       // QPSQL hands this to libpq as is
//
// Every call that can fail returns false and leaves the reason in errorString().
class PostgresServer {
public:
    PostgresServer();
    ~PostgresServer();
    PostgresServer(const PostgresServer &) = delete;
    PostgresServer &operator=(const PostgresServer &) = delete;

    // The newest server's programs (initdb, pg_ctl, psql); empty when there is none.
    static QString binaryDirectory();

    // VANTO_NO_POSTGRES=1: the machine has no PostgreSQL and the tests should skip.
    static bool disabledByEnvironment();

    // The first call creates the cluster; later ones restart it on the same data.
    // Returns once the server accepts connections.
    bool start();
    // Fast shutdown: open connections are closed by the server.
    bool stop();
    bool isRunning() const;

    QString socketDirectory() const;
    int port() const;
    static QString superuser();

    // Statements run through psql as the superuser; the first failure stops them.
    bool runSql(const QString &sql, const QString &dbname = QStringLiteral("postgres"));
    // A login role with a password; options are appended as written (e.g. "CREATEDB").
    bool createRole(const QString &name, const QString &password, const QString &options = {});
    bool createDatabase(const QString &name, const QString &owner);
    // Ends every other session on the database and returns when they are gone.
    bool terminateConnections(const QString &dbname);

    // Appends a service to a pg_service.conf pointing at this server.
    bool writeServiceFile(const QString &path, const QString &serviceName, const QString &dbname,
                          const QString &user);
    // Appends a .pgpass line for this server (the file is kept at mode 0600, as libpq
    // requires).
    bool writePgpass(const QString &path, const QString &user, const QString &password);

    QString errorString() const;

private:
    bool initialise();
    bool findBinaries();
    bool psql(const QString &sql, const QString &dbname, QByteArray *output);
    bool run(const QString &tool, const QStringList &arguments, QByteArray *output = nullptr);
    bool writeFile(const QString &path, const QByteArray &text, bool append);
    bool fail(const QString &reason);
    QString dataDirectory() const;
    QString logTail() const;

    QTemporaryDir m_dir;
    QString m_binDir;
    int m_port = 0;
    bool m_asPostgresUser = false;
    bool m_initialised = false;
    bool m_running = false;
    QString m_error;
};

// Starts the server or ends the calling test function: skipped when
// VANTO_NO_POSTGRES=1, failed with the reason otherwise.
#define VANTO_REQUIRE_POSTGRES(server)                                                             \
    do {                                                                                           \
        if (PostgresServer::disabledByEnvironment())                                               \
            QSKIP("VANTO_NO_POSTGRES=1: the PostgreSQL tests are skipped");                        \
        QVERIFY2((server).start(), qPrintable((server).errorString()));                           \
    } while (false)
