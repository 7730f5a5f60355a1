#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Gives a test its own empty XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_STATE_HOME and
// XDG_RUNTIME_DIR.
// Create it before anything reads those variables (first thing in initTestCase, or as
// a member of the test object). The variables stay pointed there until the process ends.
//
//   TestEnvironment env;
//   env.writeMpvConfig({"ao=null", "ao-null-buffer=0.02", "audio-buffer=0"});
class TestEnvironment {
public:
    TestEnvironment();

    QString configHome() const;
    QString dataHome() const;
    QString runtimeDir() const;

    // Writes <XDG_CONFIG_HOME>/vanto/mpv.conf with one option per line; replaces an
    // earlier one. Takes effect for media devices created afterwards.
    void writeMpvConfig(const QStringList &lines) const;

    // Options for a silent, near real-time audio output without a sound card.
    static QStringList nullAudioConfig();

private:
    QTemporaryDir m_config;
    QTemporaryDir m_data;
    QTemporaryDir m_runtime;
    QTemporaryDir m_state;
};
