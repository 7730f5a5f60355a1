/*
 * Finds another process's windows on the X display, and sends keys to them, by running xdotool as
 * a child process. One search, by process id and anchored title, serves both waits, which repeat
 * it through QTest::qWaitFor. A search that fails or runs out of time gives an empty list, the
 * same as no window in that round.
 */
#include "tests/support/X11Windows.h"

#include <QProcess>
#include <QTest>

namespace {
// xdotool matches names with POSIX extended expressions.
QString exactNamePattern(const QString &title)
{
    // A backslash goes before each special character, so "a (1)" becomes ^a \(1\)$, and the
    // anchors keep out longer titles that contain this one.
    QString pattern = QStringLiteral("^");
    for (const QChar c : title) {
        if (QStringLiteral("\\^$.|?*+()[]{}").contains(c))
            pattern += QLatin1Char('\\');
        pattern += c;
    }
    return pattern + QLatin1Char('$');
}
} // namespace

namespace {
QStringList mappedWindows(qint64 pid, const QString &title)
{
    QProcess search;
    search.start(QStringLiteral("xdotool"),
                 {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                  QStringLiteral("--pid"), QString::number(pid), QStringLiteral("--name"),
                  exactNamePattern(title)});
    if (!search.waitForFinished(10000) || search.exitCode() != 0)
        return {};
    return QString::fromUtf8(search.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
} // namespace

bool hasMappedWindow(qint64 pid, const QString &title)
{
    return !mappedWindows(pid, title).isEmpty();
}

bool pressKeyUntilGone(qint64 pid, const QString &title, const QString &key, int timeoutMs)
{
    return QTest::qWaitFor(
        [&] {
            // Searched afresh each round: a key is sent only while a window is found, and a window
            // that was never there gives true at once.
            const QStringList windows = mappedWindows(pid, title);
            if (windows.isEmpty())
                return true;
            QProcess press;
            press.start(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"),
                                                    windows.first(), QStringLiteral("key"), key});
            press.waitForFinished(10000);
            return false;
        },
        timeoutMs);
}

bool waitForMappedWindow(qint64 pid, const QString &title, int timeoutMs)
{
    return QTest::qWaitFor([&] { return hasMappedWindow(pid, title); }, timeoutMs);
}
