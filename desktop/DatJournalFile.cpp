/*
 * Keeps one pending rename on disk so that it outlasts a crash. record() replaces the journal
 * through a synced temporary file, clear() removes it, and read() sorts what it finds into
 * nothing, pending or damaged, while setAside() moves the file away under another name. No content
 * is held in memory: each call works from the path alone.
 */
#include "desktop/DatJournalFile.h"

#include "core/DatRecovery.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString fromKey = QStringLiteral("from");
const QString toKey = QStringLiteral("to");

QString stateHome()
{
    const QString configured = qEnvironmentVariable("XDG_STATE_HOME");
    // An unset variable reads as an empty string, which is not absolute either.
    if (QDir::isAbsolutePath(configured))
        return configured;
    return QDir::homePath() + QStringLiteral("/.local/state");
}

// A rename or unlink is sure to outlast a crash only once the directory holding the entry is
// synced, which needs a descriptor of its own.
bool syncDirectoryOf(const QByteArray &path)
{
    const QByteArray directory = QFile::encodeName(QFileInfo(QFile::decodeName(path)).path());
    const int fd = ::open(directory.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

bool writeAllAndSync(const QByteArray &path, const QByteArray &content)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    qsizetype done = 0;
    // write() may take fewer bytes than asked, so the loop goes on from `done`; an interruption by
    // a signal is retried, not counted as a failure.
    while (done < content.size()) {
        const ssize_t written = ::write(fd, content.constData() + done, content.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        done += written;
    }
    const bool complete = done == content.size() && ::fsync(fd) == 0;
    // close() stands first in the condition so that the descriptor is released even when the write
    // fell short.
    return ::close(fd) == 0 && complete;
}
} // namespace

DatJournalFile::DatJournalFile(const QString &path)
    : m_path(path)
{
}

QString DatJournalFile::pathFor(const QString &applicationTitle)
{
    return stateHome() + QStringLiteral("/vanto/") + applicationTitle + QStringLiteral(".renames");
}

DatJournalFile &DatJournalFile::ofThisProgram()
{
    static DatJournalFile journal(pathFor(QCoreApplication::applicationName()));
    return journal;
}

bool DatJournalFile::record(const PendingRename &rename)
{
    const QString directory = QFileInfo(m_path).path();
    if (!QFileInfo::exists(directory)) {
        if (!QDir().mkpath(directory))
            return false;
        // Only a directory made just now is restricted; an existing one keeps its permissions.
        QFile::setPermissions(directory, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QByteArray content =
        QJsonDocument(QJsonObject{{fromKey, rename.from}, {toKey, rename.to}})
            .toJson(QJsonDocument::Compact)
        + '\n';
    const QByteArray target = QFile::encodeName(m_path);
    const QByteArray temporary = target + ".tmp";
    // The order matters: the content is synced before it takes the journal's name. When either
    // step fails, the temporary file is removed and the old journal stays as it was.
    if (!writeAllAndSync(temporary, content) || std::rename(temporary.constData(), target.constData()) != 0) {
        ::unlink(temporary.constData());
        return false;
    }
    // On false here the new journal is already in place; only its lasting through a crash is
    // unconfirmed.
    return syncDirectoryOf(target);
}

void DatJournalFile::clear()
{
    const QByteArray target = QFile::encodeName(m_path);
    if (::unlink(target.constData()) == 0)
        syncDirectoryOf(target);
}

DatJournalFile::Contents DatJournalFile::read() const
{
    QFile file(m_path);
    if (!file.exists())
        return {};
    // A file that exists but cannot be opened is not reported as nothing pending, since it may
    // hold a rename.
    if (!file.open(QIODevice::ReadOnly))
        return {State::Damaged, {}};
    const QByteArray content = file.readAll();
    if (content.trimmed().isEmpty())
        return {};
    // Content that does not parse gives an empty object, whose missing members then fail the
    // isString() tests below.
    const QJsonObject object = QJsonDocument::fromJson(content).object();
    const QJsonValue from = object.value(fromKey);
    const QJsonValue to = object.value(toKey);
    const PendingRename rename{from.toString(), to.toString()};
    if (!from.isString() || !to.isString() || !isDatRename(rename))
        return {State::Damaged, {}};
    return {State::Pending, rename};
}

QString DatJournalFile::setAside()
{
    const QString aside = m_path + QStringLiteral(".damaged");
    const QByteArray target = QFile::encodeName(aside);
    if (std::rename(QFile::encodeName(m_path).constData(), target.constData()) != 0)
        return {};
    syncDirectoryOf(target);
    return aside;
}
