// The room's TV against the full-screen view: a 1280x720 H.264 video played on the TV
// window of a second 1920x1080 screen, and in the full-screen view (全屏) of a first
// screen of the same size; CPU time of the player's process (the real windows, the
// software picture path), in interleaved pairs. Goal: the TV at most 1.1x the full screen.
//
//   VANTO_TEST_X_SCREENS="-screen 0 1920x1080x24 -screen 1 1920x1080x24" tests/support/own-display build/bench/bench_tv [pairs]
#include "bench/Median.h"
#include "bench/ProcessCpu.h"
#include "engine/MediaDevice.h"
#include "session/PlaybackSession.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestSupport.h"
#include "ui/FullScreenView.h"
#include "ui/MainWindow.h"
#include "ui/PlaylistBox.h"
#include "ui/RoomScreen.h"
#include "ui/RoomScreens.h"
#include "ui/TvPreview.h"
#include "ui/Windows.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <vector>

namespace {

constexpr int MeasuredSeconds = 10;

MediaDevice &device()
{
    return *Windows::session()->findChild<MediaDevice *>("MediaPlayer1");
}

// Share of one core the process took while the video played on for MeasuredSeconds.
double measure()
{
    QTest::qWait(1000);
    const double before = processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QTest::qWait(MeasuredSeconds * 1000);
    return (processCpuSeconds() - before) / (wall.nsecsElapsed() / 1e9);
}

void setTv(bool on, bool preview = false)
{
    RoomSettings room;
    room.tvWindow = on;
    room.tvPreview = preview;
    Windows::roomScreens()->setRoom(room);
}

} // namespace

int main(int argc, char **argv)
{
    TestEnvironment env;
    QApplication app(argc, argv);
    const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    if (QGuiApplication::screens().size() < 2) {
        std::fprintf(stderr, "bench_tv: needs two screens (VANTO_TEST_X_SCREENS)\n");
        return 1;
    }
    env.writeMpvConfig(TestEnvironment::nullAudioConfig());
    QTemporaryDir dir;
    const QString video = video720p(dir, 150);
    if (video.isEmpty()) {
        std::fprintf(stderr, "bench_tv: the video could not be made\n");
        return 1;
    }
    ShownPlayer player;
    auto *names = control<PlaylistBox>(mainform, "sb");
    auto *paths = control<PlaylistBox>(mainform, "sing");
    names->clear();
    paths->clear();
    names->addItem("720p");
    paths->addItem(video);
    names->setCurrentRow(0);
    mainform->sbDblClick();

    std::vector<double> onTv;
    std::vector<double> fullScreen;
    std::vector<double> withPreview;
    const auto onTvMeasure = [](bool preview) {
        setTv(true, preview);
        const RoomScreen *tv = Windows::roomScreens()->tv();
        if (!tv || device().display() != tv->videoArea()) {
            std::fprintf(stderr, "bench_tv: the video is not on the TV\n");
            std::exit(1);
        }
        const double share = measure() * 100;
        const auto *small = mainform->findChild<TvPreview *>("tvPreview");
        if (preview && !(small && small->isVisible() && small->hasPicture())) {
            std::fprintf(stderr, "bench_tv: the operator's preview shows nothing\n");
            std::exit(1);
        }
        setTv(false);
        return share;
    };
    for (int round = 0; round < pairs; ++round) {
        onTv.push_back(onTvMeasure(false));
        showfull->AttachVideo();
        showfull->show();
        if (!QTest::qWaitForWindowExposed(showfull))
            std::printf("the full-screen view was not shown on the screen\n");
        fullScreen.push_back(measure() * 100);
        showfull->close();
        withPreview.push_back(onTvMeasure(true));
        std::printf("round %d: TV %.1f %% of a core, full screen %.1f %% (%dx%d), TV with the operator's preview "
                    "%.1f %%\n",
                    round + 1, onTv.back(), fullScreen.back(), showfull->width(), showfull->height(), withPreview.back());
    }
    std::printf("720p on the TV window: %.1f %% of a core, in the full-screen view %.1f %% (medians of %d rounds); "
                "ratio %.2f (goal <= 1.1); with the operator's preview (%d pictures a second) %.1f %%, %.2f of the "
                "full screen\n",
                median(onTv), median(fullScreen), pairs, median(onTv) / median(fullScreen), TvPreview::PicturesPerSecond,
                median(withPreview), median(withPreview) / median(fullScreen));
    return 0;
}
