// 已点歌曲: (a) the gap from the end of a song to the first frame of the next one on
// screen, when the next comes from the request queue and when it is the playlist's own
// next entry (the auto-advance), alternately in the same window; (b) what a change of a
// queue of 1,000 requests costs, stored in the library (SQLite).
//   xvfb-run -a bench_queue [gaps]     (default 10 of each)
#include "bench/Median.h"
#include "bench/Waiting.h"
#include "engine/MediaDevice.h"
#include "library/Library.h"
#include "session/PlaybackSession.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestSupport.h"
#include "ui/MainWindow.h"
#include "ui/PlaylistBox.h"
#include "ui/Windows.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <vector>

// Xlib's macros clash with Qt's names: after every Qt header.
#include "bench/ScreenColourProbe.h"

namespace {
using Clock = ScreenColourProbe::Clock;

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int gaps = argc > 1 ? std::atoi(argv[1]) : 10;
    TestEnvironment env;
    env.writeMpvConfig(TestEnvironment::nullAudioConfig());
    MediaFixtures media;
    const QList<QColor> colours{QColor(200, 40, 40), QColor(40, 40, 200), QColor(40, 200, 40)};
    QStringList files;
    for (const QColor &colour : colours)
        files << media.solidColourVideo(colour);

    auto player = std::make_unique<ShownPlayer>();
    Library &library = *Windows::library();
    for (const QString &file : files)
        storeSong(library, file);
    library.LoadPlaylist();
    control<QCheckBox>(mainform, "cyc")->setChecked(true);
    const QList<qint64> records = library.playlistRows().records();
    auto *device = part<MediaDevice>(Windows::session(), "MediaPlayer1");
    bool ended = false;
    QObject::connect(device, &MediaDevice::modeChanged,
                     [&](MediaDevice::Mode mode) { ended = mode == MediaDevice::Mode::Stopped; });
    QTimer *tick = part<QTimer>(Windows::session(), "Timer1");

    ScreenColourProbe probe;
    const QWidget *videoArea = control<QWidget>(mainform, "PaintBox1");
    const QPoint centre = videoArea->mapToGlobal(videoArea->rect().center());
    int playing = 0;
    probe.start(centre.x(), centre.y(), colours[0]);
    auto *list = control<PlaylistBox>(mainform, "sb");
    list->setCurrentRow(0);
    mainform->sbDblClick();
    if (!waitUntil([&] { return probe.seen(); }, 10000)) {
        std::printf("the first song did not show\n");
        return 1;
    }

    std::vector<double> fromQueue, fromPlaylist;
    for (int i = 0; i < 2 * gaps; ++i) {
        // Every other song is a request: the last one, out of the table's order.
        const bool requested = i % 2 == 0;
        const int next = requested ? (playing + 2) % 3 : (playing + 1) % 3;
        if (requested)
            library.changeRequests([&](RequestQueue &queue) { queue.request(records[next]); });
        tick->stop(); // the tick is called at the end itself, not up to a second later
        if (!waitUntil([&] { return ended; }, 20000))
            return 1;
        ended = false;
        probe.start(centre.x(), centre.y(), colours[next]);
        const auto end = Clock::now();
        Windows::session()->Timer1Timer();
        if (!waitUntil([&] { return probe.seen(); }, 10000)) {
            std::printf("song %d did not show\n", next);
            return 1;
        }
        (requested ? fromQueue : fromPlaylist).push_back(msSince(end, probe.seenAt()));
        playing = next;
    }
    std::printf("end of a song -> first frame of the next: from the queue median %.1f ms (max %.1f), "
                "the playlist's next median %.1f ms (max %.1f)\n",
                median(fromQueue), *std::max_element(fromQueue.begin(), fromQueue.end()), median(fromPlaylist),
                *std::max_element(fromPlaylist.begin(), fromPlaylist.end()));

    // A queue of 1,000 requests: moving the last to the front, stored each time.
    library.changeRequests([&](RequestQueue &queue) {
        queue.clear();
        for (int i = 0; i < 1000; ++i)
            queue.request(records[i % records.size()]);
    });
    std::vector<double> changes;
    for (int i = 0; i < 30; ++i) {
        QElapsedTimer timer;
        timer.start();
        library.changeRequests([](RequestQueue &queue) { queue.prioritize(queue.size() - 1); });
        changes.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::printf("a change of a queue of 1000, stored: median %.2f ms, max %.2f ms (goal <= 5 ms)\n",
                median(changes), *std::max_element(changes.begin(), changes.end()));
    player.reset();
    return 0;
}
