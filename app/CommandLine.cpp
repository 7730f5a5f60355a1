/*
 * Turns the process's arguments into one CommandLine value for the caller to act on; no command is
 * carried out here. QCommandLineParser splits the arguments, then read() picks the action from the
 * first option set in a fixed order, and with none of them the arguments are files to play.
 * Mistakes are returned, not thrown: the action is Wrong, with a complaint and the fitting usage,
 * which sayOnStderr() prints.
 */
#include "app/CommandLine.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>

namespace {
const QString playerUsageText = QStringLiteral(
    "用法 / usage: vanto [FILE...]\n"
    "  FILE...   the first plays; the others that are in the song library are requested (已点)\n"
    "            a copy already running is handed the files and this one ends\n"
    "  vanto --copy-library FROM TO   copies one song library into another\n"
    "  vanto --import-library play.DB [--codepage CP] [--map 'D:\\歌曲=/srv/karaoke']... [--append|--replace]\n"
    "                                 imports an old Paradox song book into the song library\n"
    "  vanto --request-url            prints the running player's address for phones (扫码点歌)\n"
    "  vanto --help | --version\n");
const QString copyUsage = QStringLiteral(
    "usage: vanto --copy-library FROM TO\n"
    "  FROM, TO: player | postgresql:<libpq keywords> | <SQLite library directory or play.db>\n");
const QString importUsage = QStringLiteral(
    "usage: vanto --import-library play.DB [--codepage CP] [--map 'D:\\歌曲=/srv/karaoke']... "
    "[--append|--replace]\n"
    "  --codepage CP   the code page of the text: 936 (GBK, the default), 950, 437, GB18030, Big5...\n"
    "  --map W=U       paths beginning with the Windows folder W (any letter case) are under U here\n"
    "  --append        adds the songs after those of the library (the default)\n"
    "  --replace       empties the library first, as 清空歌单 does\n");

// Starts from a fresh CommandLine, so whatever was read before the mistake, such as earlier --map
// rules, is dropped with it.
CommandLine wrong(const QString &complaint, const QString &usage)
{
    CommandLine line;
    line.action = CommandLine::Action::Wrong;
    line.complaint = complaint;
    line.usage = usage;
    return line;
}

// An option as the user wrote it: one letter with one dash, a word with two.
QString written(const QString &name)
{
    // The parser names unknown options without their dashes: "x" becomes "-x" here and "colour"
    // becomes "--colour".
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

// The same objects are given to the parser and later used to ask it what was set. A new option
// must also be added to the addOptions() list in read(), or the parser rejects it as unknown.
// Those with a value name, such as FILE, need a value; the others are plain switches.
struct Options {
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}};
    QCommandLineOption version{QStringLiteral("version")};
    QCommandLineOption requestUrl{QStringLiteral("request-url")};
    QCommandLineOption copy{QStringLiteral("copy-library")};
    QCommandLineOption analyse{QStringLiteral("analyse-sound"), {}, QStringLiteral("FILE")};
    QCommandLineOption whenIdle{QStringLiteral("when-idle")};
    QCommandLineOption import{QStringLiteral("import-library"), {}, QStringLiteral("play.DB")};
    QCommandLineOption codePage{QStringLiteral("codepage"), {}, QStringLiteral("CP")};
    QCommandLineOption map{QStringLiteral("map"), {}, QStringLiteral("W=U")};
    QCommandLineOption append{QStringLiteral("append")};
    QCommandLineOption replace{QStringLiteral("replace")};
};

// Reads what goes with --import-library. One bad --map or a stray argument makes the whole line
// Wrong, so no import starts with only part of its rules.
CommandLine readImport(const QCommandLineParser &parser, const Options &options)
{
    CommandLine line;
    line.action = CommandLine::Action::ImportLibrary;
    line.import.file = parser.value(options.import);
    line.import.codePage = parser.value(options.codePage);
    // --map may be given several times; each value becomes a rule of its own.
    for (const QString &map : parser.values(options.map)) {
        const std::optional<PathMapping::Rule> rule = PathMapping::parsed(map);
        if (!rule)
            return wrong(QStringLiteral("vanto: --map 需要“Windows 目录=本机目录”，而不是 %1").arg(map), importUsage);
        line.import.mapping.add(rule->windowsPrefix, rule->target);
    }
    // --append needs no code, as appending is the default mode. Given both, --replace wins.
    if (parser.isSet(options.replace))
        line.import.mode = LibraryImport::Mode::Replace;
    // The file is the option's own value, so nothing may be left over. An unquoted space shows up
    // here: `--import-library old play.DB` takes "old" as the file and complains about "play.DB".
    if (!parser.positionalArguments().isEmpty())
        return wrong(QStringLiteral("vanto: 不认识的参数 %1").arg(parser.positionalArguments().first()), importUsage);
    return line;
}

CommandLine readFiles(const QStringList &arguments)
{
    CommandLine line;
    for (const QString &argument : arguments) {
        const QFileInfo file(argument);
        // A folder earns a note instead of an error, so the files named beside it still play. A
        // path that does not exist is not a folder and is kept.
        if (file.isDir()) {
            line.notes << QStringLiteral("vanto: %1 是文件夹，没有加入任何歌曲（请在歌曲管理里添加目录）")
                              .arg(file.absoluteFilePath());
            continue;
        }
        // Made absolute because a copy already running, which may have another working directory,
        // can be handed these files.
        line.files << file.absoluteFilePath();
    }
    return line;
}
} // namespace

void CommandLine::sayOnStderr() const
{
    QTextStream err(stderr);
    for (const QString &note : notes)
        err << note << '\n';
    // The complaint can be empty while the usage is not: --copy-library with the wrong number of
    // arguments shows its usage alone.
    if (!complaint.isEmpty())
        err << complaint << '\n';
    err << usage;
}

QString CommandLine::playerUsage()
{
    return playerUsageText;
}

CommandLine CommandLine::read(int argc, char **argv)
{
    QStringList arguments;
    // The program's name goes along at index 0, since the parser skips the first entry.
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return read(arguments);
}

CommandLine CommandLine::read(const QStringList &arguments)
{
    const Options options;
    QCommandLineParser parser;
    parser.addOptions({options.help, options.version, options.requestUrl, options.copy, options.analyse, options.whenIdle, options.import,
                       options.codePage, options.map, options.append, options.replace});
    // parse() reports a mistake by returning false, where process() would print its own message
    // and exit.
    if (!parser.parse(arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        // Chooses the usage to show: a mistake made beside --import-library gets the import's own,
        // longer explanation.
        const bool importing = arguments.contains(QStringLiteral("--import-library"));
        if (!unknown.isEmpty())
            return wrong(QStringLiteral("vanto: 不认识的选项 %1").arg(written(unknown.first())),
                         importing ? importUsage : playerUsageText);
        // An option without its value.
        return wrong(QStringLiteral("vanto: %1").arg(parser.errorText()), importing ? importUsage : playerUsageText);
    }
    CommandLine line;
    // The first match decides and later options are not looked at, so `--help --copy-library`
    // shows the help without asking for FROM and TO.
    if (parser.isSet(options.help)) {
        line.action = Action::Help;
    } else if (parser.isSet(options.version)) {
        line.action = Action::Version;
    } else if (parser.isSet(options.requestUrl)) {
        line.action = Action::RequestUrl;
    } else if (parser.isSet(options.copy)) {
        // Both libraries are positional arguments, since the option itself takes no value; exactly
        // two must follow.
        if (parser.positionalArguments().size() != 2)
            return wrong(QString(), copyUsage);
        line.action = Action::CopyLibrary;
        line.copyFrom = parser.positionalArguments().at(0);
        line.copyTo = parser.positionalArguments().at(1);
    } else if (parser.isSet(options.analyse)) {
        line.action = Action::AnalyseSound;
        line.analysed = parser.value(options.analyse);
        line.analyseWhenIdle = parser.isSet(options.whenIdle);
    } else if (parser.isSet(options.import)) {
        // Replaces the whole line, which may come back as Wrong.
        line = readImport(parser, options);
    } else if (parser.isSet(options.codePage) || parser.isSet(options.map) || parser.isSet(options.append)
               || parser.isSet(options.replace)) {
        // Reached only without --import-library. Refusing here keeps `--replace song.mp3` from
        // being taken as a request to play the file.
        return wrong(QStringLiteral("vanto: 这些选项只用于 --import-library"), playerUsageText);
    } else {
        // With no arguments at all this gives Play with an empty list of files.
        line = readFiles(parser.positionalArguments());
    }
    return line;
}
