#include "core/PathMapping.h"

#include <QStringList>

namespace {

QString withSlashes(QString path)
{
    return path.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

// Without the separators it ends with ("D:\歌曲\" and "D:\歌曲" are the same folder);
// a drive keeps its colon.
QString withoutTrailingSeparators(QString path)
{
    while (path.size() > 1 && (path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\'))))
        path.chop(1);
    return path;
}

} // namespace

void PathMapping::add(const QString &windowsPrefix, const QString &target)
{
    m_rules.append({withoutTrailingSeparators(windowsPrefix.trimmed()), withoutTrailingSeparators(target.trimmed())});
}

std::optional<QString> PathMapping::mapped(const QString &windowsPath) const
{
    const QString path = withSlashes(windowsPath);
    const Rule *best = nullptr;
    for (const Rule &rule : m_rules) {
        const QString prefix = withSlashes(rule.windowsPrefix);
        if (prefix.isEmpty() || !path.startsWith(prefix, Qt::CaseInsensitive))
            continue;
        // "D:\歌" is no prefix of "D:\歌曲\x.mpg": only whole folders match.
        const bool boundary = path.size() == prefix.size() || path.at(prefix.size()) == QLatin1Char('/');
        if (boundary && (!best || best->windowsPrefix.size() < prefix.size()))
            best = &rule;
    }
    if (!best)
        return std::nullopt;
    QString rest = path.mid(best->windowsPrefix.size());
    if (!rest.isEmpty() && !rest.startsWith(QLatin1Char('/')))
        rest.prepend(QLatin1Char('/'));
    const QString target = best->target.endsWith(QLatin1Char('/')) ? best->target.chopped(1) : best->target;
    return target + rest;
}

std::optional<PathMapping::Rule> PathMapping::parsed(const QString &text)
{
    const qsizetype equals = text.indexOf(QLatin1Char('='));
    if (equals <= 0 || equals == text.size() - 1)
        return std::nullopt;
    PathMapping one;
    one.add(text.left(equals), text.mid(equals + 1));
    return one.rules().first();
}

QString PathMapping::suggestedPrefix(const QString &windowsPath)
{
    const QStringList parts = windowsPath.split(QLatin1Char('\\'));
    const bool onDrive = parts.first().size() == 2 && parts.first().at(0).isLetter()
                         && parts.first().at(1) == QLatin1Char(':');
    if (!onDrive || parts.size() < 2)
        return QString();
    // A file at the drive's root: the drive; otherwise the drive and its first folder.
    return parts.size() == 2 ? parts.first() : parts.first() + QLatin1Char('\\') + parts.at(1);
}
