#pragma once

#include "library/LibraryImport.h"

class QTextStream;

// vanto --import-library play.DB [--codepage CP] [--map 'D:\歌曲=/srv/karaoke']...
// [--append|--replace]: imports an old Paradox song book into the library the alias
// "player" names, without windows. Says what it did on `out`, what went wrong on `err`;
// the process's exit code: 0 when it imported, 1 when an error kept it from importing
// anything.
namespace ImportCommand {

int run(const LibraryImport::Options &options, QTextStream &out, QTextStream &err);

} // namespace ImportCommand
