#pragma once

#include "core/SoundRules.h"

#include <QString>

// How this room plays, from vanto/room.ini of the XDG config directory, beside
// databases.ini:
//
//   [sound]
//   start=伴唱            ; a song whose accompaniment is known starts in 伴唱 (or 原唱)
//   equal_loudness=true   ; every song at one loudness
//   loudness_target=-16   ; that loudness, in LUFS (-40 to -5)
//
// A missing file or key keeps the default; a value that makes no sense is named on
// stderr and the default kept, so a typing error never stops the night.
struct RoomSettings {
    bool startInAccompaniment = true;
    bool equalLoudness = true;
    double loudnessTargetLufs = Loudness::DefaultTargetLufs;

    static QString file();
    static RoomSettings load();
};
