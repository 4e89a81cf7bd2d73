#pragma once

// The light readers of the dictation history: list rows for history pages and the three
// columns the day statistics sum. Neither decodes a payload. Both follow the frame of the
// general readers of SQLiteDatabase: prepare, bind, step to the end, the statement finalized
// on every path and no partial result; a failed step throws the connection's SQLite failure.
//
// Also here: the sweep that drops full-text rows whose history or note row is gone.
//
// Threading: called with the store actor's connection, on its executor only.

#include "VellStorage/Database/SQLiteValue.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vell::storage {

class SQLiteDatabase;

// One row of a history list statement.
struct SQLiteHistoryListRow {
    // Column 0: the dictation's id (upper-case UUID text).
    std::string id;
    // Column 1: seconds since 1970 (NULL reads as 0).
    double createdAt = 0;
    // Column 2: the final transcript.
    std::string finalTranscript;
    // Column 3.
    std::int64_t wordCount = 0;
    // Column 4: seconds of audio.
    double audioDuration = 0;
    // Column 5: the row id of the table read, the position a search page continues from.
    std::int64_t sequence = 0;

    friend bool operator==(const SQLiteHistoryListRow&, const SQLiteHistoryListRow&) = default;
};

// One row of the statistics statement; every NULL reads as 0 and no row is refused.
struct SQLiteHistoryAccountingRow {
    // Column 0: seconds since 1970.
    double createdAt = 0;
    // Column 1.
    std::int64_t wordCount = 0;
    // Column 2: seconds of audio.
    double audioDuration = 0;

    friend bool operator==(const SQLiteHistoryAccountingRow&,
                           const SQLiteHistoryAccountingRow&) = default;
};

// Every row of `sql`. A row whose id or transcript is NULL fails the read with the connection's
// invalid-row error, "A stored history entry is unreadable.".
std::vector<SQLiteHistoryListRow> queryHistoryListRows(SQLiteDatabase& database,
                                                       std::string_view sql,
                                                       const SQLiteValues& values = {});

std::vector<SQLiteHistoryAccountingRow> queryHistoryAccountingRows(SQLiteDatabase& database,
                                                                   std::string_view sql,
                                                                   const SQLiteValues& values = {});

} // namespace vell::storage
