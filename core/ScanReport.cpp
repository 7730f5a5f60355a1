/*
 * Collects the outcome of a scan and turns it into one message for the user. The scan feeds in
 * skipped names, files left out, causes and counts in whatever order they arise; text() then reads
 * them without changing anything, so it can be called repeatedly. Names that are not UTF-8 stay
 * raw bytes until they are shown.
 */
#include "core/ScanReport.h"

#include <QStringDecoder>

#include <algorithm>

void ScanReport::skip(const QList<QByteArray> &undecodableNames)
{
    m_skipped.append(undecodableNames);
}

void ScanReport::leaveOut(const QStringList &notSongs)
{
    m_notSongs.append(notSongs);
}

void ScanReport::fail(const QString &cause)
{
    m_causes.append(cause);
}

void ScanReport::setStored(int count)
{
    m_stored = count;
}

void ScanReport::addAlreadyStored(int count)
{
    m_alreadyStored += count;
}

namespace {
// The names listed, and the count of those that are not when there are more.
void listFirst(QStringList &lines, const QStringList &listed, qsizetype all)
{
    lines << listed;
    if (all > listed.size())
        lines << QStringLiteral("……另有 %1 个").arg(all - listed.size());
}
} // namespace

bool ScanReport::hasNews() const
{
    // The stored count alone is not news: a scan that merely added songs answers false here,
    // though text() still has a line for it.
    return !m_causes.isEmpty() || !m_skipped.isEmpty() || !m_notSongs.isEmpty() || m_alreadyStored > 0;
}

QString ScanReport::text() const
{
    QStringList lines;
    const QString causes = m_causes.join(QStringLiteral("；"));
    // A cause with songs stored reads as a partial success, a cause with none as a complete
    // failure. The causes are filled in after the number, so a "%1" inside a cause is not taken
    // for a placeholder.
    if (m_causes.isEmpty())
        lines << QStringLiteral("已添加 %1 首歌曲。").arg(m_stored);
    else if (m_stored > 0)
        lines << QStringLiteral("已添加 %1 首，其余未保存：%2").arg(m_stored).arg(causes);
    else
        lines << QStringLiteral("本次添加目录没有保存任何歌曲：%1").arg(causes);
    if (m_alreadyStored > 0)
        lines << QStringLiteral("已在歌曲库中 %1 首，没有重复添加。").arg(m_alreadyStored);
    if (!m_notSongs.isEmpty()) {
        lines << QStringLiteral("跳过 %1 个文件：不是播放器能播放的歌曲文件。").arg(m_notSongs.size());
        // The full size goes along with the shortened list: 25 names show 20 and a line for the
        // other 5.
        listFirst(lines, m_notSongs.mid(0, ListedNames), m_notSongs.size());
    }
    if (!m_skipped.isEmpty()) {
        lines << QStringLiteral("跳过 %1 个文件：文件名不是有效的 UTF-8 编码，无法作为文本保存。")
                     .arg(m_skipped.size());
        QStringList listed;
        for (const QByteArray &name : m_skipped.mid(0, ListedNames))
            listed << shownName(name);
        listFirst(lines, listed, m_skipped.size());
    }
    return lines.join(QLatin1Char('\n'));
}

QString ScanReport::shownName(const QByteArray &rawName)
{
    QString shown;
    for (const char byte : rawName) {
        const auto code = static_cast<unsigned char>(byte);
        // Control bytes are escaped too, so a line break in a name cannot split the message: 0x0A
        // becomes \x0A.
        if (code >= 0x20 && code < 0x7f)
            shown += QLatin1Char(byte);
        else
            shown += QStringLiteral("\\x") + QString::number(code, 16).toUpper().rightJustified(2, QLatin1Char('0'));
    }
    // Stateless makes a character cut off at the end count as an error, so such a name gets no GBK
    // reading.
    QStringDecoder gbk("GB18030", QStringDecoder::Flag::Stateless);
    const QString reading = gbk.decode(rawName);
    if (!gbk.hasError())
        shown += QStringLiteral(" (按 GBK 读作“%1”)").arg(reading);
    return shown;
}
