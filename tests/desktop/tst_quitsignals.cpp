/*
 * Raises each termination signal in the test process itself and waits for quitRequested.
 * QuitSignals must exist first, as the default action of these signals ends the process.
 */
#include "desktop/QuitSignals.h"

#include <QSignalSpy>
#include <QTest>

#include <csignal>

class TestQuitSignals : public QObject {
    Q_OBJECT
private slots:
    void terminationSignalsBecomeAnOrdinaryQuit_data()
    {
        QTest::addColumn<int>("number");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP") << SIGHUP;
    }
    void terminationSignalsBecomeAnOrdinaryQuit()
    {
        QFETCH(int, number);
        QuitSignals signals_;
        QSignalSpy quit(&signals_, &QuitSignals::quitRequested);
        std::raise(number); // the process survives: the handler only queues the request
        // Waiting runs the event loop, which delivers the queued request.
        QVERIFY(quit.wait(5000));
    }
};

QTEST_GUILESS_MAIN(TestQuitSignals)
#include "tst_quitsignals.moc"
