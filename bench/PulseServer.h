#pragma once

// A PulseAudio server of our own with one null sink, "bench" at 48 kHz, so nothing
// depends on the desktop's sound setup; a null sink consumes audio on the system clock
// like a card. Clients of this process find it through PULSE_SERVER.
//
//   PulseServer server(dir.filePath("pulse"));
//   // mpv: ao=pulse, audio-device=pulse/bench; record "bench.monitor" with parec

#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QString>
#include <QTest>

class PulseServer {
public:
    explicit PulseServer(const QString &dir) : m_socket(dir + "/native")
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", dir);
        env.insert("XDG_RUNTIME_DIR", dir);
        env.insert("PULSE_RUNTIME_PATH", dir);
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start("pulseaudio",
                        {"--daemonize=no", "--exit-idle-time=-1", "-n", "--log-level=error",
                         "--enable-memfd=no",
                         "--load=module-null-sink sink_name=bench rate=48000",
                         "--load=module-native-protocol-unix auth-anonymous=1 socket="
                             + m_socket});
        qputenv("PULSE_SERVER", ("unix:" + m_socket).toLocal8Bit());
        // The server says nothing when it is ready: it is asked until it answers.
        const QDeadlineTimer deadline(10000);
        while (!answers() && !deadline.hasExpired())
            QTest::qWait(50);
    }
    ~PulseServer()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(1000);
    }

    bool answers() const
    {
        QProcess pactl;
        pactl.start("pactl", {"info"});
        return pactl.waitForFinished(2000) && pactl.exitCode() == 0;
    }

    // The null sink's own buffer as the server reports it ("Latency: ... usec").
    static QString sinkLatency()
    {
        QProcess pactl;
        pactl.start("pactl", {"list", "sinks"});
        pactl.waitForFinished(2000);
        const auto match = QRegularExpression("Latency: ([^\n]*)").match(pactl.readAllStandardOutput());
        return match.hasMatch() ? match.captured(1) : QString("unknown");
    }

private:
    QString m_socket;
    QProcess m_process;
};
