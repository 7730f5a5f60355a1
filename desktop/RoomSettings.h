#pragma once

#include "core/MediaRoots.h"
#include "core/SoundRules.h"

#include <QString>

// How this room plays, from vanto/room.ini of the XDG config directory, beside
// databases.ini:
//
//   [sound]
//   start=伴唱            ; a song whose accompaniment is known starts in 伴唱 (or 原唱)
//   equal_loudness=true   ; every song at one loudness
//   loudness_target=-16   ; that loudness, in LUFS (-40 to -5)
//   [screen]
//   tv_window=true        ; a second screen is the room's TV: the video goes there
//   tv=HDMI-1             ; which screen that is, by name (default: the last one that
//                         ; is not the primary screen)
//   preview=true          ; the main window shows the TV's picture small
//   [web]
//   enabled=false         ; 扫码点歌: phones request songs through the player's own page
//   port=8750             ; where it listens (0: any free port)
//   address=              ; the address it listens on (default: all of this machine's)
//   url=                  ; the base URL phones are given (default: this machine's
//                         ; address on the default route, and the port)
//   [media]
//   歌库=/mnt/ktv          ; where this room mounts the song server's root "歌库": the
//                         ; library's "@歌库/国语/x.mpg" is /mnt/ktv/国语/x.mpg here
//
// A missing file or key keeps the default; a value that makes no sense is named on
// stderr and the default kept, so a typing error never stops the night.
struct RoomSettings {
    bool startInAccompaniment = true;
    bool equalLoudness = true;
    double loudnessTargetLufs = Loudness::DefaultTargetLufs;
    bool tvWindow = true;
    QString tvScreen;
    bool tvPreview = true;
    static constexpr quint16 DefaultWebPort = 8750;
    bool webEnabled = false;
    quint16 webPort = DefaultWebPort;
    QString webAddress;
    QString webUrl;
    MediaRoots mediaRoots;

    static QString file();
    static RoomSettings load();
    // The [screen] and [web] choices into the file, the rest of it kept; throws AppError
    // when it cannot be written.
    void saveChoices() const;
    // The [media] roots into the file, in place of those it held; throws AppError.
    void saveMediaRoots() const;
};
