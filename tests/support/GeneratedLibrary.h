#pragma once

#include <QMap>
#include <QString>

// Writes a library of `songs` generated records into the library the environment names
// (XDG_DATA_HOME), made by SQLite itself in one statement: a million records through
// the program would take longer than the run that needs them. Record i (from 1) is item
// "%05d" of i, named "<item>-歌<i>.mp3", sung by "歌手<i % 997>", at "/songs/歌<i>.mp3",
// except the entries (0-based) given in `paths`, which name those files instead.
// Returns an empty text, or what went wrong.
QString writeGeneratedLibrary(int songs, const QMap<int, QString> &paths = {});

// The library file the environment names.
QString libraryFile();
