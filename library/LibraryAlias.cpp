/*
 * Turns a library's name into a LibraryLocation without opening a database: a bad setting is
 * thrown as an AppError, while a missing play.db or a silent server is not noticed here. player()
 * reads the ini file afresh at each call and branches on its driver, and named() hands the alias
 * to player() and takes the other forms apart itself. Both ways to a server end with the same
 * timeout keyword, which describe() relies on to strip it again.
 */
#include "library/LibraryAlias.h"

#include "core/AppError.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {

// The keywords a PostgreSQL alias may carry, in the order they are handed to libpq.
const QStringList serverKeywords = {QStringLiteral("service"), QStringLiteral("host"),
                                    QStringLiteral("port"), QStringLiteral("dbname"),
                                    QStringLiteral("user")};
// A server that does not answer must not hold the window for ever.
const QString connectTimeout = QStringLiteral("connect_timeout=10");

QString defaultDirectory()
{
    const QString directory =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/vanto/player");
    // mkpath also succeeds when the directory is there already, so each call may repeat it.
    if (!QDir().mkpath(directory))
        throw AppError(QStringLiteral("无法创建歌曲库目录 %1").arg(directory));
    return directory;
}

// libpq's quoting: every value in single quotes, with \ and ' escaped.
QString quotedValue(QString value)
{
    // Backslashes are doubled first; the other way round, those put before quotes would be doubled
    // too. So o'k becomes 'o\'k'.
    value.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + value + QLatin1Char('\'');
}

LibraryLocation serverLocation(const QSettings &settings, const QString &file)
{
    // The key alone is refused, even with an empty value.
    if (settings.contains(QStringLiteral("player/password")))
        throw AppError(QStringLiteral("%1 的 [player] 里不能写密码（password=）：PostgreSQL 的密码请写在 "
                                      "~/.pgpass 或环境变量 PGPASSFILE 指定的密码文件里")
                           .arg(file));
    LibraryLocation location;
    location.driver = LibraryLocation::Driver::PostgreSQL;
    QStringList options;
    for (const QString &keyword : serverKeywords) {
        const QString value = settings.value(QStringLiteral("player/") + keyword).toString();
        if (!value.isEmpty())
            options << keyword + QLatin1Char('=') + quotedValue(value);
    }
    // Checked before the timeout joins the list, which is never empty after that.
    if (options.isEmpty())
        throw AppError(QStringLiteral("数据库别名 player 未配置: %1 的 [player] 里没有 service=，"
                                      "也没有 host=/dbname=")
                           .arg(file));
    location.connectOptions = (options << connectTimeout).join(QLatin1Char(' '));
    return location;
}

} // namespace

QString LibraryLocation::describe() const
{
    if (driver == Driver::SQLite)
        return QDir::toNativeSeparators(QDir(directory).filePath(QStringLiteral("play.db")));
    QString keywords = connectOptions;
    // The timeout stands last, after one space, so removing it with that space leaves just the
    // configured keywords: service='karaoke' connect_timeout=10 is shown as service='karaoke'.
    keywords.remove(QLatin1Char(' ') + connectTimeout);
    return QStringLiteral("PostgreSQL %1").arg(keywords);
}

namespace LibraryAlias {

QString aliasFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/vanto/databases.ini");
}

LibraryLocation player()
{
    const QString file = aliasFile();
    // Only a missing file gives the default directory; one that is there must name a path or a
    // server.
    if (!QFileInfo::exists(file))
        return {LibraryLocation::Driver::SQLite, defaultDirectory(), QString()};
    const QSettings settings(file, QSettings::IniFormat);
    const QString driver = settings.value(QStringLiteral("player/driver")).toString().toLower();
    if (driver == QLatin1String("postgresql"))
        return serverLocation(settings, file);
    // A missing driver means SQLite, so a file with nothing but path= is enough.
    if (!driver.isEmpty() && driver != QLatin1String("sqlite"))
        throw AppError(QStringLiteral("%1 的 [player] 里的 driver=%2 不认识：只能是 sqlite 或 postgresql")
                           .arg(file, driver));
    const QString path = settings.value(QStringLiteral("player/path")).toString();
    if (path.isEmpty())
        throw AppError(QStringLiteral("数据库别名 player 未配置: %1 中没有 [player] 的 path").arg(file));
    // A relative directory is taken from where the alias file is.
    return {LibraryLocation::Driver::SQLite,
            QFileInfo(QFileInfo(file).dir(), path).absoluteFilePath(), QString()};
}

LibraryLocation named(const QString &name)
{
    // The alias wins over a directory called player in the working directory, which can still be
    // given as ./player.
    if (name == QLatin1String("player"))
        return player();
    const QLatin1String server("postgresql:");
    if (name.startsWith(server)) {
        const QString keywords = name.mid(server.size()).trimmed();
        if (keywords.isEmpty())
            throw AppError(QStringLiteral("%1 后面要写连接参数，例如 postgresql:service=karaoke").arg(name));
        if (keywords.contains(QLatin1String("password")))
            throw AppError(QStringLiteral("命令行里不能写密码：PostgreSQL 的密码请写在 ~/.pgpass 或 "
                                          "PGPASSFILE 指定的密码文件里"));
        // Passed on as typed: unlike the values from the ini file, these are not quoted here, so
        // the user quotes a value with spaces.
        return {LibraryLocation::Driver::PostgreSQL, QString(), keywords + QLatin1Char(' ') + connectTimeout};
    }
    const QFileInfo path(name);
    // For /music/play.db this is /music, whether or not the file exists; a directory stands for
    // itself. A path that is neither is refused below unless its last part is play.db.
    const QString directory = path.isDir() ? path.absoluteFilePath() : path.absolutePath();
    if (!path.isDir() && path.fileName() != QLatin1String("play.db"))
        throw AppError(QStringLiteral("%1 不是歌曲库：请给出 play.db 或它所在的目录").arg(name));
    return {LibraryLocation::Driver::SQLite, directory, QString()};
}

QString playerDirectory()
{
    // Without an alias file this creates the default directory as well.
    const LibraryLocation location = player();
    if (location.driver != LibraryLocation::Driver::SQLite)
        throw AppError(QStringLiteral("数据库别名 player 指向 %1，不是一个目录").arg(location.describe()));
    return location.directory;
}

} // namespace LibraryAlias
