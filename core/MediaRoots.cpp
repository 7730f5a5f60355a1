/*
 * Translates between the paths a shared library stores, "@name/below", and the paths of this
 * room's mounts. add() checks and normalises each root, and the lookups rely on that: names are
 * unique, and a mount ends in a slash only when it is "/" itself. local() goes from library to
 * room and libraryForm() goes back; both return a path unchanged when no root applies.
 */
#include "core/MediaRoots.h"

#include <QDir>

#include <algorithm>

namespace {

constexpr QChar RootMark = u'@';

QString withoutTrailingSlashes(QString path)
{
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

} // namespace

bool MediaRoots::add(const QString &name, const QString &mount)
{
    const QString root = name.trimmed();
    const QString folder = withoutTrailingSlashes(QDir::cleanPath(mount.trimmed()));
    if (root.isEmpty() || root.contains(u'/') || root.contains(u'=') || mount.trimmed().isEmpty()
        || !QDir::isAbsolutePath(folder))
        return false;
    // A name added again loses its old entry first, so names stay unique and the new entry moves
    // to the end.
    m_roots.removeIf([&](const Root &known) { return known.name == root; });
    m_roots.append({root, folder});
    return true;
}

bool MediaRoots::operator==(const MediaRoots &other) const
{
    // Checking one direction is enough: names are unique within each list, so with equal sizes no
    // root of the other can be left over.
    return m_roots.size() == other.m_roots.size()
           && std::all_of(m_roots.begin(), m_roots.end(),
                          [&](const Root &root) { return other.mountOf(root.name) == root.mount; });
}

QString MediaRoots::rootOf(const QString &libraryPath)
{
    if (!libraryPath.startsWith(RootMark))
        return {};
    const qsizetype slash = libraryPath.indexOf(u'/');
    return slash < 0 ? libraryPath.mid(1) : libraryPath.mid(1, slash - 1);
}

QString MediaRoots::mountOf(const QString &name) const
{
    for (const Root &root : m_roots)
        if (root.name == name)
            return root.mount;
    return {};
}

QString MediaRoots::local(const QString &libraryPath) const
{
    const QString name = rootOf(libraryPath);
    if (name.isEmpty())
        return libraryPath;
    const QString mount = mountOf(name);
    if (mount.isEmpty())
        return libraryPath;
    // The part below the root, never above it: ".." cannot leave the mount.
    QStringList below;
    // Starts after the mark and the name. With the mount "/mnt/ktv", "@歌库/a/../../b.mpg" adds "a",
    // drops it, ignores the second ".." and gives "/mnt/ktv/b.mpg".
    for (const QString &part : libraryPath.mid(name.size() + 1).split(u'/', Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".."))
            below.isEmpty() ? void() : below.removeLast();
        else if (part != QLatin1String("."))
            below.append(part);
    }
    const QString tail = QStringLiteral("/") + below.join(u'/');
    return mount == QLatin1String("/") ? tail : mount + tail;
}

QString MediaRoots::libraryForm(const QString &localPath) const
{
    const Root *best = nullptr;
    for (const Root &root : m_roots) {
        // The added slash keeps "/mnt/ktv" from claiming "/mnt/ktv2/x.mpg"; "/" already ends in
        // one and is tested alone.
        const bool holds = root.mount == QLatin1String("/")
                               ? localPath.startsWith(u'/')
                               : localPath.startsWith(root.mount + u'/');
        if (holds && (!best || root.mount.size() > best->mount.size()))
            best = &root;
    }
    if (!best)
        return localPath;
    // Skips the mount and its slash: 9 characters for "/mnt/ktv", but only 1 for "/", where size
    // plus one would eat the first letter of the path.
    const qsizetype cut = best->mount == QLatin1String("/") ? 1 : best->mount.size() + 1;
    return RootMark + best->name + u'/' + localPath.mid(cut);
}

std::optional<MediaRoots::Root> MediaRoots::parsed(const QString &text)
{
    const qsizetype equals = text.indexOf(u'=');
    if (equals <= 0)
        return std::nullopt;
    MediaRoots one;
    if (!one.add(text.left(equals), text.mid(equals + 1)))
        return std::nullopt;
    return one.roots().first();
}
