#pragma once

#include <QString>

// How the key beside the song is shown: "原调" for the song's own, "+2", "−1" (a true
// minus sign) for semitones up or down.
QString keyText(int semitones);
