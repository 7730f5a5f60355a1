#pragma once

#include "core/DatJournal.h"

#include <QString>

// The journal of a pending ".dat" rename, one small file per application title, so two
// copies under different titles never see each other's renames.
//
// Location: $XDG_STATE_HOME/vanto/<application title>.renames, where an unset or
// relative XDG_STATE_HOME means ~/.local/state. The directory is made (mode 0700) on
// the first record.
//
// Format: a UTF-8 JSON object {"from": "<path of the .dat file>", "to": "<the same path
// ending in .mpeg>"}: the file `from` has been, or is about to be, renamed to `to`. A
// missing or empty file means nothing is pending. Anything else (no JSON object, a
// member missing, a pair other than X.dat to X.mpeg) is damaged.
//
// It is written before the rename: a temporary file beside it ("<name>.tmp") is written
// and fsync'ed, renamed over the journal, and the directory fsync'ed, so a crash at any
// moment leaves either the old journal or the new one. It is removed once the name is
// given back.
class DatJournalFile : public DatJournal {
public:
    explicit DatJournalFile(const QString &path);

    static QString pathFor(const QString &applicationTitle);
    // The journal under this program's title (the application name), made on first use.
    static DatJournalFile &ofThisProgram();

    QString path() const { return m_path; }

    bool record(const PendingRename &rename) override;
    void clear() override;

    enum class State { Nothing, Pending, Damaged };
    struct Contents {
        State state = State::Nothing;
        PendingRename rename;
    };
    Contents read() const;

    // Moves a damaged journal out of the way, to path() + ".damaged" (an older one there
    // is replaced); returns where it went, or an empty string when it could not be moved.
    QString setAside();

private:
    QString m_path;
};
