// Soak: 1,000 auto-advances through the real windows over short clips of every kind the
// player plays, printing resident memory and open descriptors every 100 advances. Each
// advance is what the main window does at the end of a medium: "下一曲" (seek to the
// end), then the progress tick, which starts the next entry.
#include "engine/VideoWidget.h"
#include "session/PlaybackSession.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/PlayerProcess.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestSupport.h"
#include "ui/MainWindow.h"
#include "ui/PlaylistBox.h"
#include "ui/SkinStatusBar.h"
#include "ui/Windows.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QThreadPool>
#include <QTest>

#include <cstdio>

namespace {

constexpr int reportEvery = 100;

// The engine's own error lines (its log, category vanto.mpv, e.g. a decoder's "mp2: Header
// missing"): errors as much as what the error box shows, though no box comes up for them.
QMutex engineErrorsLock;
QStringList engineErrors;
QtMessageHandler shownBefore = nullptr;

void keepEngineErrors(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if ((type == QtWarningMsg || type == QtCriticalMsg) && qstrcmp(context.category, "vanto.mpv") == 0) {
        const QMutexLocker locked(&engineErrorsLock);
        engineErrors.append(message);
    }
    shownBefore(type, context, message);
}

struct Figures {
    qint64 residentKb;
    int descriptors;
    qint64 threads;
};

Figures now()
{
    const qint64 self = QCoreApplication::applicationPid();
    return {procStatusNumber(self, "VmRSS"), procOpenDescriptors(self),
            procStatusNumber(self, "Threads")};
}

void print(int advance, const Figures &figures, double msEach)
{
    std::printf("%9d %12lld %12d %8lld", advance, static_cast<long long>(figures.residentKb),
                figures.descriptors, static_cast<long long>(figures.threads));
    if (msEach > 0)
        std::printf(" %10.1f", msEach);
    std::printf("\n");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    shownBefore = qInstallMessageHandler(keepEngineErrors);
    VideoWidget::prepareApplication();
    QApplication app(argc, argv);
    const int advances = argc > 1 ? std::max(1, atoi(argv[1])) : 1000;

    TestEnvironment environment;
    environment.writeMpvConfig(TestEnvironment::nullAudioConfig());
    MediaFixtures media;
    QStringList playlist;
    for (const MediaFixtures::Kind kind : {MediaFixtures::Avi, MediaFixtures::Mpeg, MediaFixtures::Dat,
                                           MediaFixtures::Wav, MediaFixtures::Mp3, MediaFixtures::MonoWav}) {
        playlist.append(media.path(kind));
        if (playlist.last().isEmpty())
            return 1;
    }
    writeLibrary(playlist);

    ShownPlayer player;
    auto *list = mainform->findChild<PlaylistBox *>(QStringLiteral("sb"));
    auto *status = mainform->findChild<SkinStatusBar *>(QStringLiteral("st"));
    if (!list || !status || !QTest::qWaitFor([&] { return list->count() == playlist.size(); }, 10000)) {
        std::fprintf(stderr, "the playlist did not come up\n");
        return 1;
    }
    // Qt's pool threads that scaled the decorative picture at start-up would end after
    // 30 s idle, in the middle of the run (8 descriptors fewer and a one-off step in
    // memory as their heaps pass to later threads): they are ended before it.
    QThreadPool::globalInstance()->waitForDone();

    // As a double-click on the first entry starts it.
    list->setCurrentRow(0);
    mainform->sbDblClick();

    // Status panel 1 names the entry that plays: " 第<n>首  共<count>首".
    const auto playing = [&](int entry) {
        return status->panelText(1).startsWith(QStringLiteral(" 第%1首 ").arg(entry + 1));
    };
    std::printf("%d advances over %lld clips (avi, mpeg, dat, wav, mp3, mono wav)\n", advances,
                static_cast<long long>(playlist.size()));
    std::printf("%9s %12s %12s %8s %10s\n", "advances", "VmRSS kB", "descriptors", "threads",
                "ms each");
    Figures baseline = now();
    print(0, baseline, 0);
    int missed = 0;
    QElapsedTimer stretch;
    stretch.start();
    for (int advance = 1; advance <= advances; ++advance) {
        mainform->b6Click();
        Windows::session()->Timer1Timer();
        QCoreApplication::processEvents();
        if (!playing(advance % int(playlist.size())))
            ++missed;
        if (advance % reportEvery == 0) {
            const Figures figures = now();
            print(advance, figures, double(stretch.restart()) / reportEvery);
            if (advance == reportEvery)
                baseline = figures;
        }
    }
    const Figures end = now();
    std::printf("growth after the first %d advances: VmRSS %+lld kB, descriptors %+d "
                "(goal: at most +5120 kB, +0)\n",
                reportEvery, static_cast<long long>(end.residentKb - baseline.residentKb),
                end.descriptors - baseline.descriptors);
    const QMutexLocker locked(&engineErrorsLock);
    const QStringList errors = player.errors + engineErrors;
    std::printf("advances that did not start the next entry: %d; error messages: %lld (%lld in the "
                "error box, %lld in the engine's log)\n",
                missed, static_cast<long long>(errors.size()), static_cast<long long>(player.errors.size()),
                static_cast<long long>(engineErrors.size()));
    for (const QString &error : errors.mid(0, 5))
        std::printf("  %s\n", qPrintable(error));
    return missed == 0 && errors.isEmpty() ? 0 : 1;
}
