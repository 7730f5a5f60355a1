/*
 * Runs a throwaway PostgreSQL cluster by driving initdb, pg_ctl and psql as child processes.
 * start() prepares the cluster once through initialise() and then starts the server; the SQL
 * helpers build a statement and hand it through psql() to run(), where the tools are launched.
 * Failures end in fail(), which keeps the reason and returns false, so callers can return its
 * result directly. The program directory, the port and the choice to run as another user are
 * settled in initialise(), so the other calls rely on a successful start() first.
 */
#include "tests/support/PostgresServer.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QStandardPaths>
#include <QTcpServer>

#include <pwd.h>
#include <unistd.h>

namespace {

// Names both the operating system account used when running as root and the superuser that initdb
// creates.
const QString serverUser = QStringLiteral("postgres");
// Milliseconds; longer than the 60 seconds pg_ctl is given below, so pg_ctl can give up and report
// first.
constexpr int toolTimeoutMs = 120'000;

// Keeps a name one SQL identifier with its case and spaces intact: a"b becomes "a""b".
QString quotedIdentifier(QString name)
{
    return '"' + name.replace('"', QStringLiteral("\"\"")) + '"';
}

// Doubles embedded quotes, so it's becomes 'it''s'. Backslashes pass unchanged, which fits the
// server's default standard_conforming_strings.
QString quotedLiteral(QString text)
{
    return '\'' + text.replace('\'', QStringLiteral("''")) + '\'';
}

// .pgpass fields escape their separator and the escape character itself.
QString pgpassField(QString text)
{
    // Backslashes go first; the other way round, the backslash put before a colon would be doubled
    // too. a:b\c becomes a\:b\\c.
    return text.replace('\\', QStringLiteral("\\\\")).replace(':', QStringLiteral("\\:"));
}

// Only the socket's file name carries the number, so any number no one else holds will do.
int unusedPortNumber()
{
    QTcpServer probe;
    // Port 0 lets the system choose a free port. The probe closes on return, so the number is
    // merely picked, not reserved; the fixed fallback serves when listening fails.
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.isListening() ? probe.serverPort() : 54329;
}

// The tools must not pick up the connection settings a test points its own
// connections at (PGSERVICEFILE, PGPASSFILE, PGHOST, ...).
QProcessEnvironment toolEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QStringList keys = env.keys();
    for (const QString &key : keys) {
        if (key.startsWith(QLatin1String("PG")))
            env.remove(key);
    }
    return env;
}

} // namespace

PostgresServer::PostgresServer() = default;

// An immediate stop skips the checkpoint, as the data is about to be discarded. Members are
// destroyed after this body, so the server is told to stop before m_dir removes its files.
PostgresServer::~PostgresServer()
{
    if (m_running)
        run(QStringLiteral("pg_ctl"),
            {"stop", "-D", dataDirectory(), "-m", "immediate", "-w", "-t", "60"});
}

bool PostgresServer::disabledByEnvironment()
{
    return qEnvironmentVariable("VANTO_NO_POSTGRES") == QLatin1String("1");
}

// Does nothing when already running. After a stop() the cluster is still initialised, so only
// pg_ctl runs again and the data is kept.
bool PostgresServer::start()
{
    if (m_running)
        return true;
    if (!m_initialised && !initialise())
        return false;
    // -w waits until the server is ready. By the time this fails, run() has put pg_ctl's message
    // in m_error; the server's own reason goes to the log, so its tail is added.
    if (!run(QStringLiteral("pg_ctl"), {"start", "-D", dataDirectory(), "-l",
                                        m_dir.filePath("server.log"), "-w", "-t", "60"}))
        return fail(m_error + "\nServer log:\n" + logTail());
    m_running = true;
    return true;
}

bool PostgresServer::stop()
{
    if (!m_running)
        return true;
    // On failure m_running stays true, so the destructor still tries to stop the server.
    if (!run(QStringLiteral("pg_ctl"), {"stop", "-D", dataDirectory(), "-m", "fast", "-w", "-t", "60"}))
        return false;
    m_running = false;
    return true;
}

bool PostgresServer::isRunning() const
{
    return m_running;
}

QString PostgresServer::socketDirectory() const
{
    // The same path goes into unix_socket_directories, the service file, the .pgpass line and
    // psql's -h; they must agree for clients to find the socket and their password.
    return m_dir.path();
}

int PostgresServer::port() const
{
    // 0 until initialise() has picked a number, so files for clients can be written only after
    // start().
    return m_port;
}

QString PostgresServer::superuser()
{
    return serverUser;
}

bool PostgresServer::runSql(const QString &sql, const QString &dbname)
{
    return psql(sql, dbname, nullptr);
}

bool PostgresServer::createRole(const QString &name, const QString &password, const QString &options)
{
    // The three values go in with a single arg() call, so a "%1" inside a name or password is not
    // taken for a placeholder. The options are SQL text and stay unquoted.
    return runSql(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD %2 %3")
                      .arg(quotedIdentifier(name), quotedLiteral(password), options));
}

bool PostgresServer::createDatabase(const QString &name, const QString &owner)
{
    return runSql(QStringLiteral("CREATE DATABASE %1 OWNER %2")
                      .arg(quotedIdentifier(name), quotedIdentifier(owner)));
}

// Counts the sessions that pg_terminate_backend could not end within 30000 ms. With no sessions at
// all the count is also 0, which is success. psql's own session is left out, or the query would
// end itself.
bool PostgresServer::terminateConnections(const QString &dbname)
{
    // With a timeout, pg_terminate_backend waits until the session has really ended.
    QByteArray stillThere;
    const QString sql = QStringLiteral(
        "SELECT count(*) FILTER (WHERE NOT pg_terminate_backend(pid, 30000)) "
        "FROM pg_stat_activity WHERE datname = %1 AND pid <> pg_backend_pid()")
                            .arg(quotedLiteral(dbname));
    if (!psql(sql, QStringLiteral("postgres"), &stillThere))
        return false;
    if (stillThere.trimmed() != "0")
        return fail("sessions on " + dbname + " outlived pg_terminate_backend: " + stillThere);
    return true;
}

bool PostgresServer::writeServiceFile(const QString &path, const QString &serviceName,
                                      const QString &dbname, const QString &user)
{
    // The closing blank line keeps sections apart when several services are appended to one file.
    const QString section = QStringLiteral("[%1]\nhost=%2\nport=%3\ndbname=%4\nuser=%5\n\n")
                                .arg(serviceName, socketDirectory(), QString::number(m_port),
                                     dbname, user);
    return writeFile(path, section.toUtf8(), true);
}

// The * matches every database, so one line serves the role throughout this server.
bool PostgresServer::writePgpass(const QString &path, const QString &user, const QString &password)
{
    // For a socket connection libpq matches the host field against the socket directory.
    const QString line = QStringLiteral("%1:%2:*:%3:%4\n")
                             .arg(pgpassField(socketDirectory()), QString::number(m_port),
                                  pgpassField(user), pgpassField(password));
    if (!writeFile(path, line.toUtf8(), true))
        return false;
    if (!QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return fail("cannot make " + path + " private");
    return true;
}

QString PostgresServer::errorString() const
{
    return m_error;
}

// Cheap checks come before the slow initdb. m_initialised is set last, so start() does not launch
// a cluster whose configuration is incomplete.
bool PostgresServer::initialise()
{
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        return fail(QStringLiteral("Qt's PostgreSQL driver QPSQL is not installed (Debian "
                                   "package libqt6sql6-psql); set VANTO_NO_POSTGRES=1 to skip"));
    if (!findBinaries())
        return false;
    if (!m_dir.isValid())
        return fail("cannot create a temporary directory: " + m_dir.errorString());

    m_asPostgresUser = geteuid() == 0;
    if (m_asPostgresUser) {
        // The server refuses to run as root; its files belong to the postgres user.
        const passwd *account = getpwnam(serverUser.toLocal8Bit().constData());
        if (!account)
            return fail(QStringLiteral("running as root, but there is no user \"postgres\" to "
                                       "run the server (Debian package postgresql)"));
        // Must precede initdb, which runs as postgres and creates the data directory inside this
        // one.
        if (chown(QFile::encodeName(m_dir.path()).constData(), account->pw_uid, account->pw_gid) != 0)
            return fail("cannot hand " + m_dir.path() + " to the postgres user");
    }
    m_port = unusedPortNumber();

    // The C locale gives the same sort order on every machine. Trust is just initdb's starting
    // rule; the pg_hba.conf written below replaces it.
    if (!run(QStringLiteral("initdb"), {"-D", dataDirectory(), "-U", serverUser, "-A", "trust",
                                        "-E", "UTF8", "--locale=C", "--no-sync"}))
        return false;

    // The server uses the first line that matches, so the postgres line has to stand before the
    // general one.
    const QByteArray hba = "# The fixture's own superuser is trusted; every other role gives "
                           "its password.\n"
                           "local all postgres trust\n"
                           "local all all scram-sha-256\n";
    // An empty listen_addresses turns TCP off. wal_level minimal needs max_wal_senders at 0, or
    // the server refuses to start. Turning off fsync and its companions risks data in a crash,
    // acceptable for a disposable cluster.
    const QByteArray settings = QStringLiteral(
        "\n# Private, disposable and quick.\n"
        "listen_addresses = ''\n"
        "port = %1\n"
        "unix_socket_directories = '%2'\n"
        "password_encryption = 'scram-sha-256'\n"
        "fsync = off\n"
        "synchronous_commit = off\n"
        "full_page_writes = off\n"
        "wal_level = minimal\n"
        "max_wal_senders = 0\n"
        "shared_buffers = 16MB\n"
        "max_connections = 30\n"
        "autovacuum = off\n")
                                    .arg(m_port)
                                    .arg(socketDirectory())
                                    .toUtf8();
    // pg_hba.conf is replaced, while the settings are appended to what initdb wrote: when a name
    // occurs twice, the last value counts.
    if (!writeFile(QDir(dataDirectory()).filePath("pg_hba.conf"), hba, false)
        || !writeFile(QDir(dataDirectory()).filePath("postgresql.conf"), settings, true))
        return false;
    m_initialised = true;
    return true;
}

QString PostgresServer::binaryDirectory()
{
    // Debian installs each major version side by side; take the newest.
    const QString root = QStringLiteral("/usr/lib/postgresql");
    QStringList versions = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCollator numeric;
    // Compares runs of digits as numbers, so 16 ranks above 9; plain text order would put 9 first.
    numeric.setNumericMode(true);
    std::sort(versions.begin(), versions.end(),
              [&](const QString &a, const QString &b) { return numeric.compare(a, b) > 0; });
    for (const QString &version : versions) {
        const QString bin = root + '/' + version + "/bin";
        // All three programs are required, so a version with only the client installed is passed
        // over for the next older one.
        if (QFileInfo(bin + "/initdb").isExecutable() && QFileInfo(bin + "/pg_ctl").isExecutable()
            && QFileInfo(bin + "/psql").isExecutable())
            return bin;
    }
    return QString();
}

bool PostgresServer::findBinaries()
{
    m_binDir = binaryDirectory();
    if (!m_binDir.isEmpty())
        return true;
    return fail("no PostgreSQL server under /usr/lib/postgresql/<version>/bin (Debian package "
                "postgresql); set VANTO_NO_POSTGRES=1 to skip");
}

// -X keeps a personal psqlrc from changing the output, and ON_ERROR_STOP turns an SQL error into a
// failing exit code, which run() checks.
bool PostgresServer::psql(const QString &sql, const QString &dbname, QByteArray *output)
{
    // Unaligned rows without headers, so an answer can be read as plain text.
    return run(QStringLiteral("psql"),
               {"-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-h", socketDirectory(), "-p",
                QString::number(m_port), "-U", serverUser, "-d", dbname, "-c", sql},
               output);
}

// Blocks until the tool ends and succeeds only on a normal exit with code 0. Callers pass the bare
// tool name; the directory found by findBinaries() is put in front.
bool PostgresServer::run(const QString &tool, const QStringList &arguments, QByteArray *output)
{
    QString program = m_binDir + '/' + tool;
    QStringList programArguments = arguments;
    if (m_asPostgresUser) {
        // The -- ends runuser's own options, so switches such as -D reach the tool.
        programArguments = QStringList{"-u", serverUser, "--", program} + arguments;
        program = QStandardPaths::findExecutable(QStringLiteral("runuser"));
        if (program.isEmpty())
            program = QStandardPaths::findExecutable(QStringLiteral("runuser"), {"/usr/sbin", "/sbin"});
        if (program.isEmpty())
            return fail(QStringLiteral("runuser is missing; it runs the server as postgres"));
    }
    QProcess process;
    process.setProcessEnvironment(toolEnvironment());
    // The postgres user may not be allowed into the test's own working directory.
    process.setWorkingDirectory(m_dir.path());
    process.start(program, programArguments);
    // Also false when the program could not be started. After kill() the second wait lets the
    // process end before the QProcess is destroyed.
    if (!process.waitForFinished(toolTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        return fail(tool + " did not finish: " + process.errorString());
    }
    // Filled before the exit check, so a failed tool's output reaches the caller too.
    if (output)
        *output = process.readAllStandardOutput();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return fail(tool + ' ' + arguments.join(' ') + " failed:\n"
                    + QString::fromLocal8Bit(process.readAllStandardError()));
    return true;
}

bool PostgresServer::writeFile(const QString &path, const QByteArray &text, bool append)
{
    QFile file(path);
    const QIODevice::OpenMode mode = QIODevice::WriteOnly | (append ? QIODevice::Append : QIODevice::Truncate);
    // A short write counts as a failure, just as a failed open does.
    if (!file.open(mode) || file.write(text) != text.size())
        return fail("cannot write " + path + ": " + file.errorString());
    return true;
}

// Success does not clear m_error, so the text is meaningful only after a call that returned false.
bool PostgresServer::fail(const QString &reason)
{
    m_error = reason;
    return false;
}

QString PostgresServer::dataDirectory() const
{
    // A subdirectory, so that initdb finds it unused while the log and the socket lie beside it.
    return m_dir.filePath("data");
}

QString PostgresServer::logTail() const
{
    QFile log(m_dir.filePath("server.log"));
    if (!log.open(QIODevice::ReadOnly))
        return QStringLiteral("(no log)");
    // Keeps the last 4000 bytes, where the reason for a failed start is to be expected; a shorter
    // log comes back whole.
    return QString::fromLocal8Bit(log.readAll().right(4000));
}
