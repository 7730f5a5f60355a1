/*
 * Collects an import's results and words them as a report of several lines. The importer fills the
 * public counters and lists directly or through the two counting methods, and text() then reads
 * them without changing them.
 */
#include "core/ImportSummary.h"

namespace {

// `count` is the full total, `items` just the first of them: 13 missing files with 10 listed end
// in a line for the other 3.
void listed(QStringList &lines, const QStringList &items, int count)
{
    for (const QString &item : items)
        lines << QStringLiteral("  ") + item;
    if (count > items.size())
        lines << QStringLiteral("  ……另有 %1 个").arg(count - items.size());
}

} // namespace

void ImportSummary::missing(const QString &path)
{
    // The counter goes up before the test, so it keeps counting after the list has stopped at
    // Listed entries.
    if (++pathsMissing <= Listed)
        missingPaths << path;
}

void ImportSummary::repeatedNumber(const QString &itemNumber)
{
    if (++repeated <= Listed)
        repeatedNumbers << itemNumber;
}

QString ImportSummary::text() const
{
    QStringList lines;
    if (canceled)
        lines << (imported > 0 ? QStringLiteral("导入已取消：已导入的前 %1 条记录保留在歌曲库中。").arg(imported)
                               : QStringLiteral("导入已取消：歌曲库没有改变。"));
    // The remark that the old list was emptied needs at least one imported record, even when
    // `replaced` is set.
    lines << QStringLiteral("读取记录 %1 条，导入 %2 条%3。")
                 .arg(read)
                 .arg(imported)
                 .arg(replaced && imported > 0 ? QStringLiteral("（已先清空原有歌单）") : QString());
    lines << QStringLiteral("歌曲文件：找到 %1 个，缺少 %2 个。").arg(pathsFound).arg(pathsMissing);
    if (pathsMissing > 0) {
        lines << QStringLiteral("缺少的文件（记录照样导入，可在找到文件后改正路径）：");
        listed(lines, missingPaths, pathsMissing);
    }
    lines << QStringLiteral("被截断的文字：%1 处（字段末尾半个汉字已去掉）。").arg(textsCut);
    if (repeated > 0) {
        lines << QStringLiteral("编号重复 %1 条（照原样保留）：").arg(repeated);
        listed(lines, repeatedNumbers, repeated);
    }
    lines << (missingFields.isEmpty() ? QStringLiteral("缺少的字段：无。")
                                      : QStringLiteral("缺少的字段：%1（导入为空）。")
                                            .arg(missingFields.join(QStringLiteral("、"))));
    for (const QString &note : notes)
        lines << note;
    return lines.join(QLatin1Char('\n'));
}
