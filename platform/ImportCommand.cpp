/*
 * Runs the library import from the command line: parsed turns the arguments into options, then run
 * opens the library's table, imports the old file into it and prints the summary. Results go to
 * out, usage and errors to err. The exit code is 0 for success, 2 for unusable arguments and 1
 * when an AppError stops the work.
 */
#include "platform/ImportCommand.h"

#include "core/AppError.h"
#include "platform/LibraryImport.h"
#include "platform/LibraryStore.h"
#include "platform/LibraryTable.h"

#include <QTextStream>

#include <optional>

namespace ImportCommand {

namespace {

const char usage[] = "usage: vanto --import-library play.DB [--codepage CP] [--map 'D:\\歌曲=/srv/karaoke']... "
                     "[--append|--replace]\n"
                     "  --codepage CP   the code page of the text: 936 (GBK, the default), 950, 437, GB18030, Big5...\n"
                     "  --map W=U       paths beginning with the Windows folder W (any letter case) are under U here\n"
                     "  --append        adds the songs after those of the library (the default)\n"
                     "  --replace       empties the library first, as 清空歌单 does\n";

// Reads the arguments from left to right. A repeated --codepage, --append or --replace overrides
// the earlier one, while --map rules add up. Returns nothing when the arguments are unusable.
std::optional<LibraryImport::Options> parsed(const QStringList &arguments, QTextStream &err)
{
    LibraryImport::Options options;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // An option that needs a value but comes last matches neither value branch and ends up as
        // an unknown argument.
        const bool hasValue = i + 1 < arguments.size();
        if (argument == QLatin1String("--codepage") && hasValue) {
            options.codePage = arguments.at(++i);
        } else if (argument == QLatin1String("--map") && hasValue) {
            const auto rule = PathMapping::parsed(arguments.at(++i));
            if (!rule) {
                // The index has already moved on to the value, so this quotes the faulty rule and
                // not "--map".
                err << QStringLiteral("vanto: --map 需要“Windows 目录=本机目录”，而不是 %1\n").arg(arguments.at(i));
                return std::nullopt;
            }
            options.mapping.add(rule->windowsPrefix, rule->target);
        } else if (argument == QLatin1String("--append")) {
            options.mode = LibraryImport::Mode::Append;
        } else if (argument == QLatin1String("--replace")) {
            // Only the mode is recorded here; nothing is emptied until the import runs.
            options.mode = LibraryImport::Mode::Replace;
        } else if (!argument.startsWith(QLatin1String("--")) && options.file.isEmpty()) {
            // Only the first bare argument is the file; a second one is rejected below as unknown.
            options.file = argument;
        } else {
            err << QStringLiteral("vanto: 不认识的参数 %1\n").arg(argument);
            return std::nullopt;
        }
    }
    // No message of its own: the usage text that run prints covers a missing file.
    if (options.file.isEmpty())
        return std::nullopt;
    return options;
}

} // namespace

int run(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    const std::optional<LibraryImport::Options> options = parsed(arguments, err);
    if (!options) {
        err << usage;
        return 2;
    }
    try {
        LibraryStore store;
        LibraryTable table(store);
        table.open();
        const ImportSummary summary = LibraryImport::run(table, *options);
        out << QStringLiteral("已把旧歌库 %1 导入歌曲库 %2\n").arg(options->file, store.describe())
            << summary.text() << '\n';
        // The hint is for imports without any --map rule. It takes the first missing path as the
        // sample, so missingPaths must not be empty when pathsMissing is above 0.
        if (options->mapping.rules().isEmpty() && summary.pathsMissing > 0) {
            const QString prefix = PathMapping::suggestedPrefix(summary.missingPaths.first());
            if (!prefix.isEmpty())
                out << QStringLiteral("提示：路径没有对应到本机，可用 --map '%1=本机目录' 再导入。\n").arg(prefix);
        }
        return 0;
    } catch (const AppError &error) {
        err << error.message() << '\n' << QStringLiteral("没有导入任何记录，歌曲库没有改变。\n");
        return 1;
    }
}

} // namespace ImportCommand
