#include "analysis/SoundAnalysisJob.h"
#include "analysis/SoundProcess.h"
#include "app/CommandLine.h"
#include "app/MprisBridge.h"
#include "core/ApplicationTitle.h"
#include "desktop/DatJournalFile.h"
#include "desktop/Desktop.h"
#include "desktop/ErrorBox.h"
#include "desktop/LeftoverRename.h"
#include "desktop/QuitSignals.h"
#include "desktop/RoomSettings.h"
#include "desktop/SingleInstance.h"
#include "desktop/StandardTexts.h"
#include "engine/MediaHeap.h"
#include "engine/VideoWidget.h"
#include "library/Library.h"
#include "session/PlaybackSession.h"
#include "ui/MainWindow.h"
#include "ui/RoomScreens.h"
#include "ui/Skin.h"
#include "ui/Windows.h"
#include "web/RoomServer.h"

#include <QApplication>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTextStream>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include <clocale>

namespace {
// What the process ends with when its display went away.
constexpr int LostDisplayExitCode = 1;

// The steps of a start, for finding where one stops (QT_LOGGING_RULES="vanto.startup.debug=true").
Q_LOGGING_CATEGORY(lcStartup, "vanto.startup", QtWarningMsg)

// vanto --analyse-sound FILE|- [--when-idle]: the background analysis's own child.
int analyseSound(int argc, char **argv, const CommandLine &line)
{
    QCoreApplication app(argc, argv);
    QTextStream in(stdin), out(stdout), err(stderr);
    return SoundProcess::analyseForParent(
        line.analysed, line.analyseWhenIdle ? SoundProcess::Priority::WhenIdle : SoundProcess::Priority::Normal, in,
        out, err);
}

// vanto --request-url: asks the running copy, which needs no display here.
int requestUrl(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const SingleInstance instance(applicationTitleFor(QFileInfo(app.applicationFilePath()).fileName()));
    const std::optional<QString> url = instance.ask({InstanceRequest::Verb::RequestUrl, {}, {}});
    if (!url) {
        std::fputs("vanto: 播放器没有在运行\n", stderr);
        return 1;
    }
    if (url->isEmpty()) {
        std::fputs("vanto: 扫码点歌没有开启（房间设置，或 room.ini 的 [web] enabled=true）\n", stderr);
        return 1;
    }
    std::printf("%s\n", qPrintable(*url));
    return 0;
}

// What the command line asks of the player's own code that needs no window (and no
// display); nothing otherwise. The commands that need neither the player nor its
// libraries were answered before this module was loaded (main.cpp).
std::optional<int> answerWithoutWindow(int argc, char **argv)
{
    const CommandLine line = CommandLine::read(argc, argv);
    switch (line.action) {
    case CommandLine::Action::AnalyseSound:
        return analyseSound(argc, argv, line);
    case CommandLine::Action::RequestUrl:
        return requestUrl(argc, argv);
    default:
        return std::nullopt;
    }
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

// The player, from the program's main() once it has loaded this module.
extern "C" Q_DECL_EXPORT int vantoPlayerMain(int argc, char **argv)
{
    MediaHeap::keepSmall();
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

    const CommandLine line = CommandLine::read(app.arguments());
    line.sayOnStderr();
    if (line.action != CommandLine::Action::Play)
        return 2;
    const QStringList &files = line.files;

    // A second copy hands over to the first before it shows anything of its own.
    SingleInstance instance(title);
    InstanceRequest request;
    if (!files.isEmpty()) {
        request.verb = InstanceRequest::Verb::Open;
        request.files = files;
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
    // vanto --request-url, asked from another shell.
    instance.setAnswer([](const InstanceRequest &) { return Windows::roomServer()->url(); });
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
    // The songs' sound is analysed in the background, from where an earlier run stopped;
    // the room's settings say how a song starts and how loud.
    const RoomSettings room = RoomSettings::load();
    Windows::session()->setRoom(room);
    Windows::roomScreens()->setRoom(room);
    Windows::roomServer()->setRoom(room);
    const QString program = QCoreApplication::applicationFilePath();
    auto analysis = std::make_unique<SoundAnalysisJob>(
        *Windows::library(), [program](const QString &file, const std::atomic<bool> &canceled) {
            return SoundProcess::analyse(program, file, canceled, SoundProcess::Priority::WhenIdle);
        },
        SoundProcess::endChild);
    QObject::connect(Windows::library(), &Library::playlistLoaded, analysis.get(), &SoundAnalysisJob::wake);
    QObject::connect(Windows::session(), &PlaybackSession::unmeasured, analysis.get(),
                     &SoundAnalysisJob::measureNext);
    analysis->start();
    qCDebug(lcStartup) << "showing the main window";
    mainform->showMaximized();
    guarded([&] { Windows::session()->openFiles(files); });
    const int exitCode = app.exec();
    mainEnded = true;
    analysis.reset();
    Windows::release();
    return exitCode;
}
