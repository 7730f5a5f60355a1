#pragma once

// The SQLite connection each thread opened last, for what only that connection can be
// told. A library job's thread opens one, the library's:
//
//   SqliteConnections::watch();                  // before the job starts
//   SqliteConnections::limitLastOpenedToItsPages(); // on the job's thread
namespace SqliteConnections {

// Notes every connection opened from now on, on every thread.
void watch();

// No page more for the connection this thread opened last than its database has now:
// SQLite's "database or disk is full", as a full disk gives it. False when this thread
// opened none or SQLite refused.
bool limitLastOpenedToItsPages();

} // namespace SqliteConnections
