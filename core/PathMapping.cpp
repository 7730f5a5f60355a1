/*
 * Rewrites Windows paths by swapping a folder prefix for a local folder. add() keeps each rule
 * twice, as trimmed text and as a slashed prefix for matching, in two lists that share their
 * indexes. mapped() slashes the incoming path too, picks the longest matching prefix and joins
 * what follows it to that rule's target.
 */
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
    // Reads the rule just appended, so it has to come second; mapped() uses one index for both
    // lists.
    m_slashedPrefixes.append(withSlashes(m_rules.last().windowsPrefix));
}

std::optional<QString> PathMapping::mapped(const QString &windowsPath) const
{
    const QString path = withSlashes(windowsPath);
    qsizetype best = -1;
    for (qsizetype rule = 0; rule < m_rules.size(); ++rule) {
        const QString &prefix = m_slashedPrefixes.at(rule);
        if (prefix.isEmpty() || !path.startsWith(prefix, Qt::CaseInsensitive))
            continue;
        // "D:\歌" is no prefix of "D:\歌曲\x.mpg": only whole folders match.
        const bool boundary = path.size() == prefix.size() || path.at(prefix.size()) == QLatin1Char('/');
        // Only a strictly longer prefix replaces the best one, so of two rules with equally long
        // prefixes the one added first wins.
        if (boundary && (best < 0 || m_slashedPrefixes.at(best).size() < prefix.size()))
            best = rule;
    }
    if (best < 0)
        return std::nullopt;
    // Lengths agree because swapping a backslash for a slash keeps the size: "D:\歌曲\国语\x.mpg"
    // under "D:\歌曲" leaves "/国语/x.mpg".
    const QStringView rest = QStringView(path).sliced(m_slashedPrefixes.at(best).size());
    QStringView target = m_rules.at(best).target;
    // Only a target of "/" still ends in a slash here; without the chop the result would begin
    // with "//".
    if (target.endsWith(QLatin1Char('/')))
        target.chop(1);
    QString mapped;
    mapped.reserve(target.size() + 1 + rest.size());
    mapped.append(target);
    if (!rest.isEmpty() && !rest.startsWith(QLatin1Char('/')))
        mapped.append(QLatin1Char('/'));
    mapped.append(rest);
    return mapped;
}

std::optional<PathMapping::Rule> PathMapping::parsed(const QString &text)
{
    const qsizetype equals = text.indexOf(QLatin1Char('='));
    // Rejects text with no "=" or with nothing on one side of it.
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
    // Text without a backslash splits into one part, so a bare "D:" suggests nothing.
    if (!onDrive || parts.size() < 2)
        return QString();
    // A file at the drive's root: the drive; otherwise the drive and its first folder.
    return parts.size() == 2 ? parts.first() : parts.first() + QLatin1Char('\\') + parts.at(1);
}
