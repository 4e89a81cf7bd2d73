#pragma once

// Writing the store's two full-text tables, "notes_fts" and "dictation_history_fts". Each row
// carries the id of the note or dictation it indexes in an unindexed first column, which the
// full-text table can only find by reading every row: at ten thousand notes that is some
// 17 ms per lookup, paid by every save. The open adds an ordinary index on that column of
// each table's content table, and these helpers reach rows through it. Without the index
// (a store opened by an older build, or not yet opened here) they give the same results by
// scanning.
//
// Table names cannot be bound, so only these two are ever spliced into the statements; any
// other name is a programming error (std::invalid_argument).

#include "VellStorage/Database/SQLiteDatabase.hpp"

#include <string_view>

namespace vell::storage {

// Deletes the search rows of `table` that index `id`.
void deleteSearchRows(std::string_view table, const SQLiteValue& id, SQLiteDatabase& database);

// Deletes the rows of `table` whose id no longer has a row in the table it indexes.
void removeOrphanedSearchRows(std::string_view table, SQLiteDatabase& database);

// Run at every open of the store, after the schema is current; cheap when already done.
// Creates the id indexes, and lets the notes' full-text index merge its segments less eagerly:
// a merge every fourth save rewrote several times the pages the save itself wrote.
void prepareSearchTables(SQLiteDatabase& database);

} // namespace vell::storage
