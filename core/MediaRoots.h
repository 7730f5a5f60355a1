#pragma once

#include <QList>
#include <QString>

#include <optional>

// Where the song server's folders are mounted in this room. A library shared by rooms
// names a file under a known root by the root's name and the path below it
// ("@歌库/国语/月亮代表我的心.mpg"), so one song book serves rooms that mount the
// server at different places; each room maps the names to its own mount points. A path
// of no root (an absolute one) means the same file everywhere, as before.
class MediaRoots {
public:
    struct Root {
        QString name;
        QString mount; // without a trailing slash
        bool operator==(const Root &) const = default;
    };

    // A name may hold no "/" nor "=", and neither it nor the mount may be empty; the
    // mount is an absolute folder. Later roots of the same name take its place.
    bool add(const QString &name, const QString &mount);
    const QList<Root> &roots() const { return m_roots; }
    // The same names on the same mounts, in whatever order.
    bool operator==(const MediaRoots &other) const;

    // The file as this room reaches it: a root's path under its mount; any other path
    // as it is (a root this room does not map stays as stored, and is not found).
    QString local(const QString &libraryPath) const;
    // The file as the library is to name it: under the mount of the longest root that
    // holds it, in the root's form; otherwise as it is.
    QString libraryForm(const QString &localPath) const;
    // The root a library path names; empty for one of no root.
    static QString rootOf(const QString &libraryPath);
    // The mount of root `name`; empty when this room does not map it.
    QString mountOf(const QString &name) const;

    // "歌库=/mnt/ktv" (at the first "="); nothing when it is no such pair.
    static std::optional<Root> parsed(const QString &text);

private:
    QList<Root> m_roots;
};
