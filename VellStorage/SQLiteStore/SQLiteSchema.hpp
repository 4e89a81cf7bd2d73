#pragma once

// The database's schema, identified by SQLite's user version (current: 20), and the steps that
// brought it there. Every open runs the open sequence: the connection settings (write-ahead
// log, foreign keys, synchronous NORMAL), the version check (a file newer than this build is
// refused untouched), every missing step in its own transaction with its version number, and
// the `snippets` table that lives outside the numbered steps.
//
// A stored row a step cannot read (an undecodable payload, a calendar key another note already
// holds) does not stop the step: the row is left as it is, recorded in the connection's event
// log, and the step finishes for the others, so one bad row never blocks every later start.
//
// Threading: on the store actor that owns the connection.

#include <cstdint>

namespace vell::storage {

class SQLiteDatabase;

inline constexpr std::int64_t currentSchemaVersion = 20;

// The whole open sequence up to `targetVersion` (the current one except in tests that build a
// file as an older version left it). Throws the connection's failures unchanged, and the storage
// failure "Unsupported database schema N" for a file newer than the current version.
void migrateSchema(SQLiteDatabase& database, std::int64_t targetVersion = currentSchemaVersion);

} // namespace vell::storage
