#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>

TestEnvironment::TestEnvironment()
{
    qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", m_data.path().toLocal8Bit());
    // The rename journal of a ".dat" file that a test plays stays with the test.
    qputenv("XDG_STATE_HOME", m_state.path().toLocal8Bit());
    // The runtime directory must be private to the user, or Qt warns and ignores it.
    QFile::setPermissions(m_runtime.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit());
}

QString TestEnvironment::configHome() const
{
    return m_config.path();
}

QString TestEnvironment::dataHome() const
{
    return m_data.path();
}

QString TestEnvironment::runtimeDir() const
{
    return m_runtime.path();
}

void TestEnvironment::writeMpvConfig(const QStringList &lines) const
{
    QDir(m_config.path()).mkpath("vanto");
    QFile file(m_config.path() + "/vanto/mpv.conf");
    file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text);
    file.write((lines.join('\n') + '\n').toUtf8());
}

QStringList TestEnvironment::nullAudioConfig()
{
    return {"ao=null", "ao-null-buffer=0.02", "audio-buffer=0"};
}
