#pragma once

#include "platform/LibraryQuery.h"
#include "platform/LibraryStore.h"
#include "platform/LibraryTable.h"

// The song library the windows share: one connection to the database (Database1), the
// table the song manager browses and the playlist is built from (Table1), and the
// lookup of a song by its item number (Query1), both on that one connection.
class Library {
public:
    Library();
    Library(const Library &) = delete;
    Library &operator=(const Library &) = delete;

    LibraryStore Database1;
    LibraryTable Table1;
    LibraryQuery Query1;
};
