#include "tests/support/X11Windows.h"

#include <QProcess>
#include <QTest>

namespace {
// xdotool matches names with POSIX extended expressions.
QString exactNamePattern(const QString &title)
{
    QString pattern = QStringLiteral("^");
    for (const QChar c : title) {
        if (QStringLiteral("\\^$.|?*+()[]{}").contains(c))
            pattern += QLatin1Char('\\');
        pattern += c;
    }
    return pattern + QLatin1Char('$');
}
} // namespace

bool hasMappedWindow(qint64 pid, const QString &title)
{
    QProcess search;
    search.start(QStringLiteral("xdotool"),
                 {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                  QStringLiteral("--pid"), QString::number(pid), QStringLiteral("--name"),
                  exactNamePattern(title)});
    if (!search.waitForFinished(10000))
        return false;
    return search.exitCode() == 0 && !search.readAllStandardOutput().trimmed().isEmpty();
}

bool waitForMappedWindow(qint64 pid, const QString &title, int timeoutMs)
{
    return QTest::qWaitFor([&] { return hasMappedWindow(pid, title); }, timeoutMs);
}
