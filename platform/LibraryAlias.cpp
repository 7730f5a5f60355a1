/*
 * Finds the directory that holds the library. Without an alias file it is the default data
 * directory, created if needed; with one, the configured path decides and an empty path is an
 * error, not a return to the default.
 */
#include "platform/LibraryAlias.h"

#include "core/AppError.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace LibraryAlias {

QString aliasFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/vanto/databases.ini");
}

static QString defaultDirectory()
{
    const QString directory =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/vanto/player");
    // mkpath also succeeds when the directory is already there, so later starts pass.
    if (!QDir().mkpath(directory))
        throw AppError(QStringLiteral("无法创建歌曲库目录 %1").arg(directory));
    return directory;
}

QString playerDirectory()
{
    const QString file = aliasFile();
    if (!QFileInfo::exists(file))
        return defaultDirectory();
    const QSettings settings(file, QSettings::IniFormat);
    const QString path = settings.value(QStringLiteral("player/path")).toString();
    if (path.isEmpty())
        throw AppError(QStringLiteral("数据库别名 player 未配置: %1 中没有 [player] 的 path").arg(file));
    // A relative directory is taken from where the alias file is.
    return QFileInfo(QFileInfo(file).dir(), path).absoluteFilePath();
}

} // namespace LibraryAlias
