#pragma once

#include "library/LibraryImport.h"

#include <QString>
#include <QStringList>

// What the command line asks for, read in one place:
//   vanto [FILE...]
//   vanto --copy-library FROM TO
//   vanto --import-library play.DB [--codepage CP] [--map W=U]... [--append|--replace]
//   vanto --analyse-sound FILE|- [--when-idle]   (the player's background analysis: one
//                                 song, or a path a line; at the lowest priority)
//   vanto --request-url                          (the running player's address for phones)
//   vanto --help | --version
struct CommandLine {
    enum class Action { Play, Help, Version, CopyLibrary, ImportLibrary, AnalyseSound, RequestUrl, Wrong };

    Action action = Action::Play;
    // Play: the files named, absolute against the working directory.
    QStringList files;
    // Said on stderr whatever the action: folders named as files, which are left out.
    QStringList notes;
    QString copyFrom;
    QString copyTo;
    QString analysed;
    bool analyseWhenIdle = false;
    LibraryImport::Options import;
    // Wrong: what was not understood, and the usage that goes with it.
    QString complaint;
    QString usage;

    // `arguments` as the process got them, the program's name first.
    static CommandLine read(const QStringList &arguments);
    // The same from main()'s arguments, before any Qt application exists.
    static CommandLine read(int argc, char **argv);
    static QString playerUsage();

    // Said on stderr: the notes, and what was not understood with its usage.
    void sayOnStderr() const;
};
