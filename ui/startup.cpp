#include "core/ApplicationTitle.h"
#include "platform/DatJournalFile.h"
#include "platform/Desktop.h"
#include "platform/ErrorBox.h"
#include "platform/ImportCommand.h"
#include "platform/LibraryCopy.h"
#include "platform/LeftoverRename.h"
#include "platform/QuitSignals.h"
#include "platform/SingleInstance.h"
#include "platform/StandardTexts.h"
#include "platform/VideoWidget.h"
#include "ui/MprisBridge.h"
#include "ui/Skin.h"
#include "ui/Windows.h"
#include "ui/main.h"
#include "session/PlaybackSession.h"

#include <QApplication>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTextStream>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include <clocale>

namespace {
// What the process ends with when its display went away.
constexpr int LostDisplayExitCode = 1;

// The steps of a start, for finding where one stops (QT_LOGGING_RULES="vanto.startup.debug=true").
Q_LOGGING_CATEGORY(lcStartup, "vanto.startup", QtWarningMsg)

const char usage[] =
    "用法 / usage: vanto [FILE...]\n"
    "  FILE...   the first plays; the others that are in the song library are requested (已点)\n"
    "            a copy already running is handed the files and this one ends\n"
    "  vanto --copy-library FROM TO   copies one song library into another\n"
    "  vanto --import-library play.DB [--codepage CP] [--map 'D:\\歌曲=/srv/karaoke']... [--append|--replace]\n"
    "                                 imports an old Paradox song book into the song library\n"
    "  vanto --help | --version\n";

// vanto --copy-library FROM TO: no window, no single-instance rule (a player may run).
int copyLibrary(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout), err(stderr);
    if (argc != 4) {
        err << "usage: vanto --copy-library FROM TO\n"
               "  FROM, TO: player | postgresql:<libpq keywords> | <SQLite library directory or play.db>\n";
        return 2;
    }
    return LibraryCopy::run(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), out, err);
}
// vanto --import-library play.DB ...: no window and no display, as a script runs it.
int importLibrary(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout), err(stderr);
    return ImportCommand::run(app.arguments().mid(2), out, err);
}

// What the command line asks that needs no window (and no display); nothing otherwise.
std::optional<int> answerWithoutWindow(int argc, char **argv)
{
    if (argc < 2)
        return std::nullopt;
    if (qstrcmp(argv[1], "--copy-library") == 0)
        return copyLibrary(argc, argv);
    if (qstrcmp(argv[1], "--import-library") == 0)
        return importLibrary(argc, argv);
    for (int i = 1; i < argc && qstrcmp(argv[i], "--") != 0; ++i) {
        if (qstrcmp(argv[i], "--help") == 0 || qstrcmp(argv[i], "-h") == 0) {
            std::fputs(usage, stdout);
            return 0;
        }
        if (qstrcmp(argv[i], "--version") == 0) {
            std::printf("vanto %s\n", VANTO_VERSION);
            return 0;
        }
    }
    return std::nullopt;
}

// The files the command line names, made absolute against the working directory; a
// folder is left out and said so. Nothing when an option is unknown.
std::optional<QStringList> filesNamed(const QStringList &arguments)
{
    QTextStream err(stderr);
    QStringList files;
    bool optionsEnd = false;
    for (const QString &argument : arguments) {
        if (!optionsEnd && argument == QLatin1String("--")) {
            optionsEnd = true;
            continue;
        }
        if (!optionsEnd && argument.startsWith(QLatin1Char('-'))) {
            err << QStringLiteral("vanto: 不认识的选项 %1\n").arg(argument) << usage;
            return std::nullopt;
        }
        const QFileInfo file(argument);
        if (file.isDir()) {
            err << QStringLiteral("vanto: %1 是文件夹，没有加入任何歌曲（请在歌曲管理里添加目录）\n")
                       .arg(file.absoluteFilePath());
            continue;
        }
        files << file.absoluteFilePath();
    }
    return files;
}

// Qt's display plugin ends the program with exit() from inside the event loop when the
// display goes away (a lost X server, a dropped remote session). The windows, the device
// and the library are alive then, and destroying the statics under them crashes. This
// runs before those destructors: it says what happened, gives a file that plays under a
// temporary name its own name back and ends the process without them. Nothing else is
// at stake: every change to the library and the queue is stored as it is made.
std::atomic_bool mainEnded = false;

void endAfterLostDisplay()
{
    if (mainEnded)
        return;
    std::fputs("vanto: 与显示的连接断开了（X 服务器或桌面会话已结束），播放器退出。\n", stderr);
    const QString mended = mendLeftoverRename(DatJournalFile::ofThisProgram());
    if (!mended.isEmpty())
        std::fprintf(stderr, "vanto: %s\n", qPrintable(mended));
    std::fflush(stderr);
    std::_Exit(LostDisplayExitCode);
}

} // namespace

int main(int argc, char **argv)
{
    if (const std::optional<int> answered = answerWithoutWindow(argc, argv))
        return *answered;
    Desktop::keepSessionBusFromAutolaunching();
    VideoWidget::prepareApplication();
    QApplication app(argc, argv);
    // libmpv refuses to start under a numeric locale other than "C".
    std::setlocale(LC_NUMERIC, "C");

    const QString title = applicationTitleFor(QFileInfo(app.applicationFilePath()).fileName());
    app.setApplicationName(title);
    // The desktop matches the windows to the installed entry by it (Wayland, task bars).
    QGuiApplication::setDesktopFileName(QStringLiteral("vanto"));

    const std::optional<QStringList> files = filesNamed(app.arguments().mid(1));
    if (!files)
        return 2;

    // A second copy hands over to the first before it shows anything of its own.
    SingleInstance instance(title);
    InstanceRequest request;
    if (!files->isEmpty()) {
        request.verb = InstanceRequest::Verb::Open;
        request.files = *files;
    }
    // The launcher's token lets the first copy's window come to the front on Wayland.
    request.activationToken = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
    QObject::connect(&instance, &SingleInstance::waitingForFirstCopy, [&instance] {
        std::fprintf(stderr, "vanto: 播放器已在运行，正在等它回应……（%s）\n", qPrintable(instance.socketPath()));
    });
    qCDebug(lcStartup) << "claiming the single instance";
    switch (instance.claim(request)) {
    case SingleInstance::Claim::HandedOver:
        return 0;
    case SingleInstance::Claim::Unanswered:
        std::fputs("vanto: 播放器已在运行，但一直没有回应；这个没有启动，请稍后再试。\n", stderr);
        return 1;
    case SingleInstance::Claim::First:
        break;
    }
    qCDebug(lcStartup) << "the first copy";

    // From here on a termination signal ends the program the ordinary way, also while
    // an error box is open.
    QuitSignals quitSignals;
    QObject::connect(&quitSignals, &QuitSignals::quitRequested, &app, &Windows::quit);

    Skin::apply(app);
    StandardTexts::useChinese(app);
    // A file an earlier run left renamed gets its name back before anything can play.
    const QString leftover = mendLeftoverRename(DatJournalFile::ofThisProgram());
    if (!leftover.isEmpty())
        ErrorBox::show(leftover);
    // The main loop has not started, so it would not see a quit asked for meanwhile.
    if (Windows::quitting())
        return 0;

    qCDebug(lcStartup) << "making the windows";
    Windows::create();
    // Registered after the windows and the library exist, so it runs before they go.
    std::atexit(endAfterLostDisplay);
    QObject::connect(&instance, &SingleInstance::restoreRequested, mainform,
                     &Tmainform::restoreFromAnotherCopy);
    QObject::connect(&instance, &SingleInstance::openRequested, mainform,
                     [](const QStringList &handed, const QString &activationToken) {
                         mainform->restoreFromAnotherCopy(activationToken);
                         guarded([&] { Windows::session()->openFiles(handed); });
                     });
    // Media keys, desktop shells and playerctl reach the player over the session bus.
    (new MprisBridge(*Windows::session(), *Windows::library(),
                     {[] { mainform->restoreFromAnotherCopy(); }, [] { mainform->b11Click(); }}, mainform))
        ->start();
    qCDebug(lcStartup) << "showing the main window";
    mainform->showMaximized();
    guarded([&] { Windows::session()->openFiles(*files); });
    const int exitCode = app.exec();
    mainEnded = true;
    Windows::release();
    return exitCode;
}
