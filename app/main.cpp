#include "app/CommandLine.h"
#include "app/ImportCommand.h"
#include "app/PlayerModule.h"
#include "library/LibraryCopy.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <optional>

// The program's start. The commands that need neither a window nor the player (help,
// version, copying and importing a library, a command line not understood) are answered
// here, before the player's module and the libraries it needs (the GUI, libmpv and the
// decoders under it) are loaded: loading them takes longer than many such commands take.
namespace {

// vanto --copy-library FROM TO: no window, no single-instance rule (a player may run).
int copyLibrary(int argc, char **argv, const CommandLine &line)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout), err(stderr);
    return LibraryCopy::run(line.copyFrom, line.copyTo, out, err);
}

// vanto --import-library play.DB ...: no window and no display, as a script runs it.
int importLibrary(int argc, char **argv, const CommandLine &line)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout), err(stderr);
    return ImportCommand::run(line.import, out, err);
}

std::optional<int> answerWithoutPlayer(int argc, char **argv)
{
    const CommandLine line = CommandLine::read(argc, argv);
    switch (line.action) {
    case CommandLine::Action::Help:
        std::fputs(qPrintable(CommandLine::playerUsage()), stdout);
        return 0;
    case CommandLine::Action::Version:
        std::printf("vanto %s\n", VANTO_VERSION);
        return 0;
    case CommandLine::Action::CopyLibrary:
        return copyLibrary(argc, argv, line);
    case CommandLine::Action::ImportLibrary:
        return importLibrary(argc, argv, line);
    case CommandLine::Action::Wrong:
        // Unless the import's or the copy's own usage is meant, the player reads the
        // arguments again without the display options Qt takes for itself.
        if (line.usage != CommandLine::playerUsage()) {
            line.sayOnStderr();
            return 2;
        }
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (const std::optional<int> answered = answerWithoutPlayer(argc, argv))
        return *answered;
    return PlayerModule::run(argc, argv);
}
