#pragma once

// The mpv command as the side-by-side benches' peer, twice: with its own defaults (no
// configuration read) and with the player's engine settings (MediaDevice::tunedOptions:
// buffers, scaler, decoder threads), so a difference in the settings is told apart from
// a difference in the program.

#include "engine/MediaDevice.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <vector>

struct MpvPeer {
    const char *name;
    std::vector<QByteArray> command; // mpv and its options, the file still to add
};

// Each option as mpv's command line gives it: --name=value.
inline std::vector<QByteArray> mpvArguments(const QList<QPair<QString, QString>> &options)
{
    std::vector<QByteArray> arguments;
    for (const auto &[name, value] : options)
        arguments.push_back(("--" + name + "=" + value).toUtf8());
    return arguments;
}

// `common`: what both are given (the video output, a silent audio output, a size, ...);
// it comes after the engine settings, as the player's own options come after them.
inline std::vector<MpvPeer> mpvPeers(const std::vector<QByteArray> &common)
{
    std::vector<QByteArray> defaults{"mpv", "--no-config"};
    std::vector<QByteArray> tuned = defaults;
    const std::vector<QByteArray> settings = mpvArguments(MediaDevice::tunedOptions());
    tuned.insert(tuned.end(), settings.begin(), settings.end());
    defaults.insert(defaults.end(), common.begin(), common.end());
    tuned.insert(tuned.end(), common.begin(), common.end());
    return {{"mpv defaults", defaults}, {"mpv + our settings", tuned}};
}

