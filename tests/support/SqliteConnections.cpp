#include "tests/support/SqliteConnections.h"

#include <sqlite3.h>

namespace {

thread_local sqlite3 *lastOpened = nullptr;

int noteOpened(sqlite3 *db, char **, const sqlite3_api_routines *)
{
    lastOpened = db;
    return SQLITE_OK;
}

} // namespace

void SqliteConnections::watch()
{
    // SQLite calls it for every connection it opens; registered again, it is still called once.
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(noteOpened));
}

bool SqliteConnections::limitLastOpenedToItsPages()
{
    // A limit below the database's size stands at its size.
    return lastOpened && sqlite3_exec(lastOpened, "PRAGMA max_page_count = 1", nullptr, nullptr, nullptr) == SQLITE_OK;
}
