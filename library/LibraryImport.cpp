#include "library/LibraryImport.h"

#include "core/AppError.h"
#include "core/LegacyText.h"
#include "core/SongRecord.h"
#include "desktop/Files.h"
#include "library/LibraryTable.h"
#include "library/ParadoxTable.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <array>

namespace LibraryImport {

namespace {

// Records stored a statement batch at a time; progress is told between two.
constexpr int Batch = 1000;

// The table's field for each of the six, -1 where it has none that holds text.
struct Columns {
    std::array<int, SongRecord::FieldCount> index{};
    QStringList missing;
    QStringList notes;
};

Columns columnsOf(const ParadoxTable &table)
{
    Columns columns;
    for (const ParadoxTable::Field &field : table.fields())
        if (field.kind() == ParadoxTable::Kind::Ignored)
            columns.notes << QStringLiteral("字段 %1 是备注/BLOB 字段，已忽略。").arg(field.name);
    bool any = false;
    for (int f = 0; f < SongRecord::FieldCount; ++f) {
        const QString name = SongRules::fieldName(SongRecord::Field(f));
        int index = table.fieldIndex(name);
        if (index >= 0 && table.fields().at(index).kind() != ParadoxTable::Kind::Text) {
            if (table.fields().at(index).kind() == ParadoxTable::Kind::Other)
                columns.notes << QStringLiteral("字段 %1 不是文字（Alpha）字段，没有导入。").arg(table.fields().at(index).name);
            index = -1;
        }
        columns.index[f] = index;
        if (index < 0)
            columns.missing << name;
        any = any || index >= 0;
    }
    if (!any)
        throw AppError(QStringLiteral("无法导入旧歌库 %1: 这不是歌曲表，六个字段（%2）一个也没有")
                           .arg(table.fileName(), columns.missing.join(QStringLiteral("、"))));
    return columns;
}

// Whether a song file is there, with one look at each folder that is not: a book whose
// paths were mapped to the wrong place names its files in a few folders that are not
// there, and no file in those can be.
class SongFiles {
public:
    bool exist(const QString &path)
    {
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        if (slash > 0) {
            const QString folder = path.first(slash);
            auto known = m_folders.constFind(folder);
            if (known == m_folders.constEnd())
                known = m_folders.insert(folder, QFileInfo(folder).isDir());
            if (!*known)
                return false;
        }
        return Files::exists(path);
    }

private:
    QHash<QString, bool> m_folders;
};

class RecordReader {
public:
    // `taken`: the item numbers already in the library the records join.
    RecordReader(ParadoxTable &table, const Options &options, ImportSummary &summary, QSet<QString> taken)
        : m_table(table), m_columns(columnsOf(table)), m_text(codePageOf(options)), m_mapping(options.mapping), m_roots(options.roots),
          m_summary(summary), m_numbers(std::move(taken))
    {
        m_summary.missingFields = m_columns.missing;
        m_summary.notes = m_columns.notes;
        m_numbers.reserve(m_numbers.size() + table.recordCount());
    }

    SongRecord read(int number)
    {
        m_table.read(number);
        SongRecord record;
        for (int f = 0; f < SongRecord::FieldCount; ++f) {
            const int index = m_columns.index[f];
            if (index < 0)
                continue;
            const LegacyText::Decoded decoded = m_text.decodeField(m_table.bytes(index));
            const QString fitted = SongRules::fitted(SongRecord::Field(f), decoded.text);
            m_summary.textsCut += (decoded.cut || fitted != decoded.text) ? 1 : 0;
            record.values[f] = fitted;
        }
        ++m_summary.read;
        mapPath(record[SongRecord::Path]);
        // Kept as they are: the old program's own numbering gave out some twice, and the
        // library's numbering may have given them out already.
        const QString &itemNumber = record[SongRecord::Itemno];
        if (!itemNumber.isEmpty() && m_numbers.contains(itemNumber))
            m_summary.repeatedNumber(itemNumber);
        m_numbers.insert(itemNumber);
        return record;
    }

private:
    static QString codePageOf(const Options &options)
    {
        return options.codePage.isEmpty() ? LegacyText::defaultCodePage() : options.codePage;
    }

    // A path no rule maps stays as it was: it may name a file here already.
    void mapPath(QString &path)
    {
        if (const std::optional<QString> mapped = m_mapping.mapped(path))
            path = *mapped;
        if (path.isEmpty())
            m_summary.missing(QStringLiteral("（第 %1 条记录没有路径）").arg(m_summary.read));
        else if (m_files.exist(path))
            ++m_summary.pathsFound;
        else
            m_summary.missing(path);
        path = m_roots.libraryForm(path);
    }

    ParadoxTable &m_table;
    Columns m_columns;
    LegacyText m_text;
    const PathMapping &m_mapping;
    const MediaRoots &m_roots;
    ImportSummary &m_summary;
    SongFiles m_files;
    QSet<QString> m_numbers;
};

} // namespace

Preview preview(const QString &file, const QString &codePage)
{
    ParadoxTable table(file);
    Preview preview;
    preview.records = table.recordCount();
    preview.headerCodePage = table.headerCodePage();
    for (const ParadoxTable::Field &field : table.fields())
        preview.fields << field.name;
    const int path = table.fieldIndex(SongRules::fieldName(SongRecord::Path));
    if (path >= 0 && table.recordCount() > 0) {
        table.read(0);
        LegacyText text(codePage.isEmpty() ? LegacyText::defaultCodePage() : codePage);
        preview.firstPath = text.decodeField(table.bytes(path)).text;
    }
    return preview;
}

ImportSummary run(LibraryTable &table, const Options &options, const Progress &progress)
{
    ParadoxTable source(options.file);
    ImportSummary summary;
    // Appended records may repeat the library's own numbers too: those are reported alike.
    RecordReader reader(source, options, summary,
                        options.mode == Mode::Append ? table.itemNumbers() : QSet<QString>());
    const int total = source.recordCount();
    if (total == 0)
        throw AppError(QStringLiteral("无法导入旧歌库 %1: 表里没有记录").arg(options.file));

    summary.replaced = options.mode == Mode::Replace;
    table.beginBulk();
    try {
        // Emptied as "清空歌单" empties (the songs and every player's requests), within
        // the import's transaction: a failure later on brings them back.
        if (summary.replaced)
            table.emptyTable();
        QList<SongRecord> batch;
        batch.reserve(Batch);
        for (int number = 0; number < total; ++number) {
            batch.append(reader.read(number));
            const bool last = number + 1 == total;
            if (batch.size() < Batch && !last)
                continue;
            table.appendAsGiven(batch);
            summary.imported += int(batch.size());
            batch.clear();
            if (!last && progress && !progress(summary.imported, total)) {
                summary.canceled = true;
                break;
            }
        }
        if (summary.canceled && summary.replaced) {
            table.rollbackBulk();
            summary.imported = 0;
            summary.replaced = false;
            return summary;
        }
        table.commitBulk();
        // Told in the summary, not on the terminal: each once, as pxlib may repeat them.
        QStringList warnings = source.warnings();
        warnings.removeDuplicates();
        for (const QString &warning : std::as_const(warnings))
            summary.notes << QStringLiteral("Paradox 读取库的提示：%1").arg(warning);
    } catch (...) {
        if (table.inBulk())
            table.rollbackBulk();
        throw;
    }
    if (progress && !summary.canceled)
        progress(summary.imported, total);
    return summary;
}

} // namespace LibraryImport
