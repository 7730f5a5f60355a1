#pragma once

#include <QString>

// Where the library of the alias "player" lives. The alias is configured in
// vanto/databases.ini of the XDG config directory:
//   [player]
//   path=<directory>               ; SQLite: the directory that holds play.db
// or, for a library that several players share on a PostgreSQL server:
//   [player]
//   driver=postgresql
//   service=<libpq service>        ; or host=, port=, dbname=, user=
// The password of a PostgreSQL library belongs in libpq's own password file (~/.pgpass
// or the file PGPASSFILE names), never in databases.ini.
// Without databases.ini the alias names vanto/player/ in the XDG data directory, which
// is created on first use.
struct LibraryLocation {
    enum class Driver { SQLite, PostgreSQL };
    Driver driver = Driver::SQLite;
    QString directory;      // SQLite
    QString connectOptions; // PostgreSQL: libpq keywords, "service='karaoke' connect_timeout=10"
    // How messages name it: the file, or the server's keywords.
    QString describe() const;
};

namespace LibraryAlias {

// The library "player" names; throws AppError when databases.ini is unusable.
LibraryLocation player();

// A library named on the command line: "player" (the alias), "postgresql:<libpq
// keywords>" (e.g. postgresql:service=karaoke), or the path of an SQLite library (its
// directory or its play.db).
LibraryLocation named(const QString &name);

// The directory of an SQLite "player"; throws AppError when the alias names none.
QString playerDirectory();

// Where the alias file is looked for.
QString aliasFile();

} // namespace LibraryAlias
