// What a PostgreSQL library relies on, checked through Qt's QPSQL driver against a real
// server: connecting by service name with the password from PGPASSFILE, the errors a
// user can meet, notifications, lost sessions, advisory locks and generated ids.

#include "tests/support/PostgresServer.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

namespace {

// The two role names also serve as service names, and some SQL, data rows and expected messages
// spell them out again, so renaming a constant means changing those literals too.
const QString database = QStringLiteral("karaoke");
const QString owner = QStringLiteral("karaoke_owner");
const QString reader = QStringLiteral("karaoke_reader");
const QString channel = QStringLiteral("library_changed");

// A connection named by a libpq service alone, as the alias file names it.
QSqlDatabase serviceConnection(const QString &connectionName, const QString &service)
{
    // addDatabase() only registers the connection; the caller opens it. Connection names are
    // global to the process, and a second one under the same name would replace the first, so each
    // connection alive within a test needs its own.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    // No host, user or database name is set on the object, so all of them have to come from the
    // service entry.
    db.setConnectOptions("service=" + service);
    return db;
}

// A failed query and an empty result both give an invalid QVariant, which reads as "" or 0 after
// conversion. A caller that expects such a value could not tell it from a failure, so compare with
// something else or ask isValid().
QVariant singleValue(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery query(db);
    if (!query.exec(sql) || !query.next())
        return {};
    return query.value(0);
}

} // namespace

// The server, the songs table and the service files are set up once and shared by all tests, while
// connections last for a single test or data row. Rows written to songs are not cleared in
// between, so a test must not count on an empty table: the lock test counts by a title of its own,
// the id test reads back by id.
class PostgresServerTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void connectOptionsCarryTheService_data();
    void connectOptionsCarryTheService();
    void failedConnectionsSayWhy_data();
    void failedConnectionsSayWhy();
    void readOnlyRoleCannotWrite();
    void notificationReachesListener_data();
    void notificationReachesListener();
    void terminatedSessionIsNoticedAndReopened_data();
    void terminatedSessionIsNoticedAndReopened();
    void advisoryLockSerialisesTransactions();
    void insertReturnsGeneratedId_data();
    void insertReturnsGeneratedId();

private:
    PostgresServer m_server;
    QTemporaryDir m_files;
};

void PostgresServerTest::initTestCase()
{
    VANTO_REQUIRE_POSTGRES(m_server);
    QVERIFY(m_files.isValid());
    // QVERIFY leaves the function on failure, so the server's own error text has to be printed
    // before the result is handed back.
    const auto check = [this](bool ok) {
        if (!ok)
            qWarning("%s", qPrintable(m_server.errorString()));
        return ok;
    };
    QVERIFY(check(m_server.createRole(owner, "owner-secret")));
    QVERIFY(check(m_server.createRole(reader, "reader-secret")));
    QVERIFY(check(m_server.createRole("karaoke_guest", "guest-secret")));
    QVERIFY(check(m_server.createRole("karaoke_stranger", "stranger-secret")));
    // The roles come first because the database is given to one of them.
    QVERIFY(check(m_server.createDatabase(database, owner)));
    // SET ROLE makes karaoke_owner the owner of the table, so that role can insert without a
    // grant. The reader gets SELECT and nothing more, which is what readOnlyRoleCannotWrite()
    // relies on.
    QVERIFY(check(m_server.runSql("SET ROLE karaoke_owner;"
                                  "CREATE TABLE songs (id bigint GENERATED ALWAYS AS IDENTITY "
                                  "PRIMARY KEY, title text NOT NULL);"
                                  "GRANT SELECT ON songs TO karaoke_reader;",
                                  database)));

    const QString services = m_files.filePath("pg_service.conf");
    const QString passwords = m_files.filePath("pgpass");
    // Each service is named after its role, so "service=karaoke_reader" logs in as karaoke_reader.
    // All four roles get an entry, so where a login fails it is the password that makes the
    // difference.
    for (const QString &user : {owner, reader, QStringLiteral("karaoke_guest"),
                                QStringLiteral("karaoke_stranger")})
        QVERIFY(check(m_server.writeServiceFile(services, user, database, user)));
    QVERIFY(check(m_server.writePgpass(passwords, owner, "owner-secret")));
    QVERIFY(check(m_server.writePgpass(passwords, reader, "reader-secret")));
    // This differs on purpose from the password the role was created with, and karaoke_stranger
    // gets no line at all. The two cases lead to different errors in failedConnectionsSayWhy().
    QVERIFY(check(m_server.writePgpass(passwords, "karaoke_guest", "not-the-password")));
    // libpq looks at both variables when it connects, so they must be set before the first open().
    qputenv("PGSERVICEFILE", services.toLocal8Bit());
    qputenv("PGPASSFILE", passwords.toLocal8Bit());
}

void PostgresServerTest::init()
{
    // A test that takes the server away leaves it to be brought back here.
    QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
}

// Runs after each data row, also after a failed one, so the next row can use the same connection
// names again. The test's own QSqlDatabase and QSqlQuery objects are gone by then, as
// removeDatabase() requires.
void PostgresServerTest::cleanup()
{
    const QStringList names = QSqlDatabase::connectionNames();
    for (const QString &name : names)
        QSqlDatabase::removeDatabase(name);
}

void PostgresServerTest::connectOptionsCarryTheService_data()
{
    QTest::addColumn<QString>("connectOptions");
    QTest::addColumn<QString>("databaseName");
    QTest::addColumn<bool>("opens");

    QTest::newRow("service alone") << "service=karaoke_owner" << "" << true;
    // QPSQL turns the semicolons into spaces, so libpq receives "service=karaoke_owner
    // connect_timeout=5".
    QTest::newRow("options split by semicolons") << "service=karaoke_owner;connect_timeout=5" << ""
                                                 << true;
    // QPSQL quotes the database name as one value, so libpq does not read it as options.
    QTest::newRow("service as database name") << "" << "service=karaoke_owner" << false;
}

void PostgresServerTest::connectOptionsCarryTheService()
{
    QFETCH(QString, connectOptions);
    QFETCH(QString, databaseName);
    QFETCH(bool, opens);

    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), "form");
    db.setConnectOptions(connectOptions);
    db.setDatabaseName(databaseName);
    QCOMPARE(db.open(), opens);
    if (!opens) {
        qInfo("%s", qPrintable(db.lastError().text()));
        return;
    }
    // The expected answer is "karaoke_owner@karaoke". Neither part was set on the connection, so a
    // match shows that both were taken from the service.
    QCOMPARE(singleValue(db, "SELECT current_user || '@' || current_database()").toString(),
             owner + '@' + database);
}

void PostgresServerTest::failedConnectionsSayWhy_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<bool>("serverStopped");
    // A piece of the error text, not the whole: the rest may hold details that vary, such as the
    // socket path.
    QTest::addColumn<QString>("expected");

    QTest::newRow("wrong password in pgpass")
        << "karaoke_guest" << false << "password authentication failed for user \"karaoke_guest\"";
    QTest::newRow("no password for the role") << "karaoke_stranger" << false
                                              << "fe_sendauth: no password supplied";
    QTest::newRow("unknown service") << "nosuch" << false
                                     << "definition of service \"nosuch\" not found";
    // This is the system's wording for a socket file that is not there, so the row depends on
    // connecting through a Unix socket. init() starts the server again before the next test.
    QTest::newRow("server stopped") << owner << true << "No such file or directory";
}

void PostgresServerTest::failedConnectionsSayWhy()
{
    QFETCH(QString, service);
    QFETCH(bool, serverStopped);
    QFETCH(QString, expected);

    if (serverStopped)
        QVERIFY2(m_server.stop(), qPrintable(m_server.errorString()));
    QSqlDatabase db = serviceConnection("failing", service);
    QVERIFY(!db.open());
    const QSqlError error = db.lastError();
    qInfo("%s", qPrintable(error.text()));
    QCOMPARE(error.type(), QSqlError::ConnectionError);
    QCOMPARE(error.driverText(), QStringLiteral("QPSQL: Unable to connect"));
    // The server's SQLSTATE does not reach a failed open(): only the text tells the cause.
    QVERIFY(error.nativeErrorCode().isEmpty());
    QVERIFY2(error.databaseText().contains(expected), qPrintable(error.databaseText()));
    QVERIFY(!db.isOpen());
}

void PostgresServerTest::readOnlyRoleCannotWrite()
{
    QSqlDatabase db = serviceConnection("reading", reader);
    QVERIFY2(db.open(), qPrintable(db.lastError().text()));
    // Reading has to work first; otherwise the refused insert could just as well come from a
    // broken connection or a missing table.
    QVERIFY(singleValue(db, "SELECT count(*) FROM songs").isValid());

    QSqlQuery insert(db);
    // Preparing succeeds even for this role, because PostgreSQL checks table privileges when the
    // statement is executed.
    QVERIFY(insert.prepare("INSERT INTO songs (title) VALUES (?)"));
    insert.addBindValue(QStringLiteral("不该写入"));
    QVERIFY(!insert.exec());
    const QSqlError error = insert.lastError();
    qInfo("%s", qPrintable(error.text()));
    QCOMPARE(error.type(), QSqlError::StatementError);
    // Unlike a failed open(), a failed statement does carry the SQLSTATE.
    QCOMPARE(error.nativeErrorCode(), QStringLiteral("42501"));
    QVERIFY2(error.databaseText().contains("permission denied for table songs"),
             qPrintable(error.databaseText()));
    // A refused statement does not end the session.
    QVERIFY(db.isOpen());
}

void PostgresServerTest::notificationReachesListener_data()
{
    QTest::addColumn<bool>("fromSelf");
    QTest::newRow("another connection") << false;
    QTest::newRow("the listener itself") << true;
}

void PostgresServerTest::notificationReachesListener()
{
    QFETCH(bool, fromSelf);

    QSqlDatabase listener = serviceConnection("listener", owner);
    QVERIFY2(listener.open(), qPrintable(listener.lastError().text()));
    // PostgreSQL keeps no notifications for later listeners, so the subscription and the spy must
    // both be in place before anything is sent.
    QVERIFY2(listener.driver()->subscribeToNotification(channel),
             qPrintable(listener.driver()->lastError().text()));
    QSignalSpy received(listener.driver(), &QSqlDriver::notification);

    // Copying a QSqlDatabase shares the connection, so in the self case both names mean one
    // session. The isOpen() test below then keeps it from being opened anew, which would lose the
    // subscription.
    QSqlDatabase sender = fromSelf ? listener : serviceConnection("sender", reader);
    QVERIFY2(sender.isOpen() || sender.open(), qPrintable(sender.lastError().text()));
    QSqlQuery notify(sender);
    // NOTIFY as a statement takes no bound values; the function pg_notify() does.
    QVERIFY(notify.prepare("SELECT pg_notify(?, ?)"));
    notify.addBindValue(channel);
    notify.addBindValue(QStringLiteral("歌曲 7"));
    QVERIFY2(notify.exec(), qPrintable(notify.lastError().text()));

    // wait() runs the event loop, which the driver needs to deliver the notification, and it
    // succeeds only for a signal that arrives while it waits.
    QVERIFY(received.wait(10000));
    QCOMPARE(received.count(), 1);
    const QList<QVariant> signal = received.takeFirst();
    QCOMPARE(signal.at(0).toString(), channel);
    QCOMPARE(signal.at(1).value<QSqlDriver::NotificationSource>(),
             fromSelf ? QSqlDriver::SelfSource : QSqlDriver::OtherSource);
    QCOMPARE(signal.at(2).toString(), QStringLiteral("歌曲 7"));
}

void PostgresServerTest::terminatedSessionIsNoticedAndReopened_data()
{
    QTest::addColumn<bool>("listening");
    QTest::addColumn<QString>("queryErrorCode");
    // The first query on the dead session reports the server's reason.
    QTest::newRow("idle connection") << false << "57P01";
    // The driver has already closed it: the query fails without any error.
    QTest::newRow("listening connection") << true << "";
}

void PostgresServerTest::terminatedSessionIsNoticedAndReopened()
{
    QFETCH(bool, listening);
    QFETCH(QString, queryErrorCode);

    QSqlDatabase db = serviceConnection("victim", owner);
    QVERIFY2(db.open(), qPrintable(db.lastError().text()));
    if (listening)
        QVERIFY(db.driver()->subscribeToNotification(channel));
    QVERIFY2(m_server.terminateConnections(database), qPrintable(m_server.errorString()));

    if (listening) {
        // The driver watches the socket of a listening connection and sees it close.
        QTRY_VERIFY_WITH_TIMEOUT(!db.isOpen(), 10000);
    } else {
        // Nothing has been sent yet, so nothing has told the client.
        QVERIFY(db.isOpen());
    }
    QSqlQuery query(db);
    QVERIFY(!query.exec("SELECT 1"));
    qInfo("after termination: \"%s\"", qPrintable(query.lastError().text()));
    QCOMPARE(query.lastError().nativeErrorCode(), queryErrorCode);
    // For the idle connection this is the change: isOpen() was still true before the query, and
    // the failed query made the driver notice the loss.
    QVERIFY(!db.isOpen());

    db.close();
    // The same object keeps its connect options, so reopening goes through the service again.
    QVERIFY2(db.open(), qPrintable(db.lastError().text()));
    QCOMPARE(singleValue(db, "SELECT 1").toInt(), 1);
    // A new session listens to nothing until asked again.
    QVERIFY(db.driver()->subscribedToNotifications().isEmpty());
}

void PostgresServerTest::advisoryLockSerialisesTransactions()
{
    QSqlDatabase holder = serviceConnection("holder", owner);
    QVERIFY2(holder.open(), qPrintable(holder.lastError().text()));
    // The lock taken below lasts until the end of the transaction. Without an explicit one it
    // would be released as soon as its own SELECT finished.
    QVERIFY(holder.transaction());
    QSqlQuery locked(holder);
    QVERIFY(locked.exec("SELECT pg_advisory_xact_lock(4242)"));
    QVERIFY(locked.exec("INSERT INTO songs (title) VALUES ('written under the lock')"));

    // Qt SQL connections belong to the thread that made them: the waiter opens its own.
    QString waiterError;
    // Stays at -1 if the waiter never got to count, which differs from a count of 0, meaning that
    // it ran without seeing the row.
    qlonglong rowsSeenByWaiter = -1;
    std::unique_ptr<QThread> waiter(QThread::create([&] {
        {
            // The inner block destroys the query and the connection object before removeDatabase()
            // is called, which must not happen while either is in use.
            QSqlDatabase db = serviceConnection("waiter", owner);
            QSqlQuery query(db);
            // The steps stop at the first failure. The count is a statement of its own after the
            // lock: at the default isolation level each statement sees what was committed before
            // it began, so it finds the holder's row. Counting in the same statement as the lock
            // could use a view from before the wait.
            if (!db.open() || !db.transaction() || !query.exec("SELECT pg_advisory_xact_lock(4242)")
                || !query.exec("SELECT count(*) FROM songs WHERE title = 'written under the lock'")
                || !query.next()) {
                waiterError = db.lastError().text() + query.lastError().text();
            } else {
                rowsSeenByWaiter = query.value(0).toLongLong();
                db.commit();
            }
        }
        QSqlDatabase::removeDatabase("waiter");
    }));
    waiter->start();
    // Ending the holder's session frees the lock, so the waiter never outlives this test.
    const auto release = qScopeGuard([&] {
        // The order matters: waiting before closing could block forever on a lock this thread
        // still holds. The guard is declared after the thread object, so it runs first, and the
        // QThread is not destroyed while running.
        holder.close();
        waiter->wait();
    });

    // One advisory lock not granted means that the waiter is really blocked. Committing earlier
    // could let it take a free lock, and the test would prove nothing.
    QTRY_COMPARE_WITH_TIMEOUT(
        singleValue(holder, "SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND NOT granted")
            .toInt(),
        1, 10000);
    QVERIFY(!waiter->isFinished());
    // Makes the row visible and frees the lock together.
    QVERIFY(holder.commit());
    // The waiter writes waiterError and rowsSeenByWaiter by reference, so they are read only once
    // it has finished.
    QTRY_VERIFY_WITH_TIMEOUT(waiter->isFinished(), 10000);
    QVERIFY2(waiterError.isEmpty(), qPrintable(waiterError));
    // It went on only after the holder's work was committed.
    QCOMPARE(rowsSeenByWaiter, 1);
}

void PostgresServerTest::insertReturnsGeneratedId_data()
{
    QTest::addColumn<QString>("title");
    QTest::newRow("latin") << "Yesterday";
    QTest::newRow("chinese") << "月亮代表我的心";
    QTest::newRow("quote and backslash") << R"(It's a \ test)";
}

void PostgresServerTest::insertReturnsGeneratedId()
{
    QFETCH(QString, title);

    QSqlDatabase db = serviceConnection("writer", owner);
    QVERIFY2(db.open(), qPrintable(db.lastError().text()));
    QSqlQuery insert(db);
    // RETURNING makes the insert produce a row, which next() must step to before the id can be
    // read.
    QVERIFY(insert.prepare("INSERT INTO songs (title) VALUES (?) RETURNING id"));
    insert.addBindValue(title);
    QVERIFY2(insert.exec(), qPrintable(insert.lastError().text()));
    QVERIFY(insert.next());
    const QVariant id = insert.value(0);
    bool isNumber = false;
    // The conversion stands first so that isNumber is set before it is tested.
    QVERIFY(id.toLongLong(&isNumber) > 0 && isNumber);
    // QPSQL answers lastInsertId() with the session's lastval().
    QCOMPARE(insert.lastInsertId().toLongLong(), id.toLongLong());

    QSqlQuery readBack(db);
    QVERIFY(readBack.prepare("SELECT title FROM songs WHERE id = ?"));
    readBack.addBindValue(id);
    QVERIFY(readBack.exec() && readBack.next());
    // The title went in as a bound value, so quote, backslash and Chinese characters must come
    // back unchanged.
    QCOMPARE(readBack.value(0).toString(), title);
}

// Needs no display, but still provides the application object whose event loop the notification
// tests depend on.
QTEST_GUILESS_MAIN(PostgresServerTest)
#include "tst_postgresserver.moc"
