/*
 * Gives library tests an empty database on SQLite or PostgreSQL, chosen by an environment
 * variable, and a second connection that works beside the code under test. useFor() or useHome()
 * has to come first: they record the data directory and, for PostgreSQL, write the files and
 * variables through which the server is found. openSide() connects on the first statement or
 * query, and later ones find the same connection by name. m_error keeps the last recorded failure,
 * and a later success does not clear it.
 */
#include "tests/support/LibraryBackend.h"

#include "tests/support/PostgresServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// Qt's connection registry belongs to the process, so two LibraryBackend objects alive together
// would share this one connection.
const QString sideConnection = QStringLiteral("another program");
const QString serviceName = QStringLiteral("vanto_test");
const QString roleName = QStringLiteral("singer");
const QString rolePassword = QStringLiteral("secret 歌");

// One server for the whole test process: starting one takes a second.
PostgresServer *sharedServer(QString &error)
{
    static PostgresServer *server = nullptr;
    // Set before the attempt, so a failed start is not repeated: the first caller gets the
    // server's own reason, and later ones get null at once.
    static bool tried = false;
    if (!tried) {
        tried = true;
        auto *made = new PostgresServer;
        if (made->start() && made->createRole(roleName, rolePassword)
            && made->createDatabase(serviceName, roleName)) {
            server = made;
            // Stopped, and its directory removed, while the application still runs.
            qAddPostRoutine([] {
                delete server;
                server = nullptr;
            });
        } else {
            error = made->errorString();
            delete made;
        }
    }
    if (!server && error.isEmpty())
        error = QStringLiteral("the PostgreSQL server did not start");
    return server;
}

} // namespace

bool LibraryBackend::isServer()
{
    return qEnvironmentVariable("VANTO_TEST_LIBRARY") == QLatin1String("postgresql");
}

QString LibraryBackend::name()
{
    return isServer() ? QStringLiteral("postgresql") : QStringLiteral("sqlite");
}

LibraryBackend::LibraryBackend() = default;

LibraryBackend::~LibraryBackend()
{
    // The registry would otherwise keep the connection, and with it the open library, after this
    // object is gone.
    QSqlDatabase::removeDatabase(sideConnection);
}

bool LibraryBackend::useHome(const QString &home)
{
    const QString config = home + QStringLiteral("/config"), data = home + QStringLiteral("/data");
    qputenv("XDG_CONFIG_HOME", config.toLocal8Bit());
    qputenv("XDG_DATA_HOME", data.toLocal8Bit());
    return useFor(config, data);
}

bool LibraryBackend::useFor(const QString &configHome, const QString &dataHome)
{
    m_dataHome = dataHome;
    // Drops the connection of the previous library; openSide() would otherwise find it by name and
    // go on working with the old one.
    QSqlDatabase::removeDatabase(sideConnection);
    if (!isServer())
        return true;
    m_server = sharedServer(m_error);
    if (!m_server)
        return false;
    const QString files = QDir(configHome).filePath(QStringLiteral("vanto"));
    QDir().mkpath(files);
    const QString service = files + QStringLiteral("/pg_service.conf");
    const QString pgpass = files + QStringLiteral("/pgpass");
    // Earlier copies go first, so the two writers below start without a file.
    QFile::remove(service);
    QFile::remove(pgpass);
    if (!m_server->writeServiceFile(service, serviceName, serviceName, roleName)
        || !m_server->writePgpass(pgpass, roleName, rolePassword)) {
        m_error = m_server->errorString();
        return false;
    }
    // libpq reads these two variables when it connects, so they must be set before anything opens
    // the library by its service name, openSide() included.
    qputenv("PGSERVICEFILE", QFile::encodeName(service));
    qputenv("PGPASSFILE", QFile::encodeName(pgpass));
    QFile ini(files + QStringLiteral("/databases.ini"));
    if (!ini.open(QIODevice::WriteOnly)) {
        m_error = ini.errorString();
        return false;
    }
    // The password is not written here: libpq looks it up in the file that PGPASSFILE names.
    ini.write("[player]\ndriver=postgresql\nservice=" + serviceName.toUtf8() + "\n");
    ini.close();
    // Another test's library goes, with everything of it.
    // As a new database has it: everyone may use the schema, only its owner create in it.
    if (!m_server->runSql(QStringLiteral("DROP SCHEMA public CASCADE; CREATE SCHEMA public "
                                         "AUTHORIZATION %1; GRANT USAGE ON SCHEMA public TO PUBLIC")
                              .arg(roleName),
                          serviceName)) {
        m_error = m_server->errorString();
        return false;
    }
    return true;
}

bool LibraryBackend::openSide()
{
    // database() opens a registered but closed connection by default, so isOpen() reports the
    // outcome of a new attempt rather than an old state.
    if (QSqlDatabase::contains(sideConnection))
        return QSqlDatabase::database(sideConnection).isOpen();
    QSqlDatabase db;
    if (isServer()) {
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), sideConnection);
        db.setConnectOptions(QStringLiteral("service=") + serviceName);
    } else {
        // Where the alias's default directory is, made as the player would make it.
        const QString directory = m_dataHome + QStringLiteral("/vanto/player");
        QDir().mkpath(directory);
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), sideConnection);
        db.setDatabaseName(directory + QStringLiteral("/play.db"));
    }
    if (!db.open()) {
        m_error = db.lastError().text();
        return false;
    }
    return true;
}

bool LibraryBackend::sideStatement(const QString &sql)
{
    if (!openSide())
        return false;
    QSqlQuery query(QSqlDatabase::database(sideConnection));
    if (!query.exec(sql)) {
        m_error = sql + QStringLiteral(": ") + query.lastError().text();
        return false;
    }
    return true;
}

QStringList LibraryBackend::storedColumn(const QString &column)
{
    // Without ORDER BY neither database promises an order, so each sorts by its own row number.
    // `column` goes into the statement as it is and must be valid SQL.
    return sideQuery(QStringLiteral("SELECT %1 FROM play ORDER BY %2")
                         .arg(column, isServer() ? QStringLiteral("id") : QStringLiteral("rowid")));
}

QStringList LibraryBackend::sideQuery(const QString &sql)
{
    QStringList values;
    if (!openSide())
        return values;
    QSqlQuery query(QSqlDatabase::database(sideConnection));
    if (!query.exec(sql))
        m_error = sql + QStringLiteral(": ") + query.lastError().text();
    // After a failed exec() next() returns false, so a failure also gives an empty list and only
    // m_error tells the reason.
    while (query.next())
        values << query.value(0).toString();
    return values;
}

bool LibraryBackend::refuse(const QString &operation, const QString &message)
{
    // INSERT gives refuse_insert. allow() builds the same name to find the trigger, and the three
    // operations can be refused independently.
    const QString trigger = QStringLiteral("refuse_") + operation.toLower();
    // RAISE(ABORT) undoes the current statement but leaves its transaction open. `message` lands
    // inside a quoted literal here and in the PostgreSQL branch, so it must not contain a single
    // quote.
    if (!isServer())
        return sideStatement(QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON play BEGIN "
                                            "SELECT RAISE(ABORT, '%3'); END")
                                 .arg(trigger, operation, message));
    // A PostgreSQL trigger has to call a function, so that is created first, under the trigger's
    // name. RAISE treats a percent sign as a placeholder, so `message` must not hold one. The
    // trigger fires for each row, so a statement that touches no row is not refused.
    return sideStatement(QStringLiteral("CREATE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql "
                                        "AS $$BEGIN RAISE EXCEPTION '%2'; END$$")
                             .arg(trigger, message))
           && sideStatement(QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON play FOR EACH ROW "
                                           "EXECUTE FUNCTION %1()")
                                .arg(trigger, operation));
}

bool LibraryBackend::allow(const QString &operation)
{
    const QString trigger = QStringLiteral("refuse_") + operation.toLower();
    // PostgreSQL trigger names are unique only within a table, so it needs to be told which one;
    // SQLite's belong to the whole database.
    return sideStatement(isServer() ? QStringLiteral("DROP TRIGGER %1 ON play").arg(trigger)
                                    : QStringLiteral("DROP TRIGGER %1").arg(trigger));
}
