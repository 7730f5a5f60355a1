// A termination signal while a .dat file plays under its .mpeg name and an error box is
// open: the loops end as main's would, the name comes back and the journal is emptied.
// One quit per process: it runs inside QCoreApplication::exec(), as in main.
#include "desktop/DatJournalFile.h"
#include "desktop/ErrorBox.h"
#include "desktop/QuitSignals.h"
#include "session/PlaybackSession.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestSupport.h"
#include "ui/MainWindow.h"
#include "ui/PlaylistBox.h"
#include "ui/Windows.h"

#include <QApplication>
#include <QFile>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <memory>

class TestQuit : public QObject {
    Q_OBJECT
    TestEnvironment m_env;
    QTemporaryDir m_state;
    MediaFixtures m_media;

private slots:
    void initTestCase()
    {
        qputenv("XDG_STATE_HOME", m_state.path().toUtf8());
        m_env.writeMpvConfig(TestEnvironment::nullAudioConfig());
        QVERIFY(!m_media.path(MediaFixtures::Dat).isEmpty());
    }

    void signalEndsEveryLoopAndGivesTheNameBack()
    {
        const QString dat = QDir(m_media.directory()).filePath(QStringLiteral("卡拉OK 02.dat"));
        const QString mpeg = QDir(m_media.directory()).filePath(QStringLiteral("卡拉OK 02.mpeg"));
        QVERIFY(QFile::copy(m_media.path(MediaFixtures::Dat), dat));
        WindowsFixture windows;
        mainform->show();
        QVERIFY(QTest::qWaitForWindowExposed(mainform));
        auto *names = control<PlaylistBox>(mainform, "sb");
        names->addItem(QStringLiteral("01 卡拉OK 02"));
        control<PlaylistBox>(mainform, "sing")->addItem(dat);
        names->setCurrentRow(0);
        mainform->sbDblClick();
        QVERIFY(QFile::exists(mpeg) && !QFile::exists(dat));
        QCOMPARE(DatJournalFile::ofThisProgram().read().state, DatJournalFile::State::Pending);

        QuitSignals quitSignals;
        connect(&quitSignals, &QuitSignals::quitRequested, qApp, &Windows::quit);
        bool firstBoxReturned = false;
        bool laterBoxReturned = false;
        QTimer::singleShot(0, qApp, [&] {
            ErrorBox::show(QStringLiteral("打开的错误框"));
            firstBoxReturned = true;
            // Code that goes on after the box must not be held up by another one.
            ErrorBox::show(QStringLiteral("退出时的错误框"));
            laterBoxReturned = true;
        });
        QTimer signalWhenBoxIsUp;
        connect(&signalWhenBoxIsUp, &QTimer::timeout, qApp, [&] {
            if (!QApplication::activeModalWidget())
                return;
            signalWhenBoxIsUp.stop();
            std::raise(SIGTERM);
            std::raise(SIGHUP); // a second one while quitting
        });
        signalWhenBoxIsUp.start(20);
        // Should the quit not end the loops, this does, with another code.
        QTimer::singleShot(30000, qApp, [] { QCoreApplication::exit(1); });

        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(Windows::quitting());
        QVERIFY(firstBoxReturned);
        QVERIFY(laterBoxReturned);
        QVERIFY(!part<MediaDevice>(Windows::session(), "MediaPlayer1")->isOpen());
        QVERIFY(QFile::exists(dat) && !QFile::exists(mpeg));
        QCOMPARE(DatJournalFile::ofThisProgram().read().state, DatJournalFile::State::Nothing);
    }
};

QTEST_MAIN(TestQuit)
#include "tst_quit.moc"
