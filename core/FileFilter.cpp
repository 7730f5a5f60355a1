/*
 * Rewrites a filter string pair by pair: "Video|*.mpg;*.avi" becomes "Video (*.mpg *.avi)".
 */
#include "core/FileFilter.h"

#include <QStringList>

QString dialogFilter(const QString &pairs)
{
    const QStringList parts = pairs.split(QLatin1Char('|'));
    QStringList filters;
    // The bound asks for a whole pair, so a last description without patterns is dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters.append(parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')'));
    }
    return filters.join(QStringLiteral(";;"));
}
