#include "VellStorage/Search/SearchRows.hpp"

#include <stdexcept>
#include <string>

namespace vell::storage {

namespace {

struct SearchTable {
    std::string_view table;   // the full-text table
    std::string_view indexed; // the table whose rows it indexes
};

SearchTable searchTable(std::string_view table) {
    if (table == "dictation_history_fts") {
        return {"dictation_history_fts", "dictation_history"};
    }
    if (table == "notes_fts") {
        return {"notes_fts", "notes"};
    }
    throw std::invalid_argument("not a full-text table of the store");
}

// The rowids of `t`'s rows, read from its content table, where "c0" is the id column and
// "id" the rowid.
std::string rowsOf(const SearchTable& t, std::string_view condition) {
    return "DELETE FROM " + std::string(t.table) + " WHERE rowid IN (SELECT id FROM " +
           std::string(t.table) + "_content WHERE " + std::string(condition) + ")";
}

// Segments of a level are merged once this many have gathered (the full-text default is 4).
constexpr int notesAutomerge = 16;

} // namespace

void deleteSearchRows(std::string_view table, const SQLiteValue& id, SQLiteDatabase& database) {
    database.execute(rowsOf(searchTable(table), "c0 = ?"), {id});
}

void removeOrphanedSearchRows(std::string_view table, SQLiteDatabase& database) {
    const SearchTable t = searchTable(table);
    database.execute(rowsOf(t, "c0 NOT IN (SELECT id FROM " + std::string(t.indexed) + ")"));
}

void prepareSearchTables(SQLiteDatabase& database) {
    for (std::string_view name : {"notes_fts", "dictation_history_fts"}) {
        const std::string table(searchTable(name).table);
        database.execute("CREATE INDEX IF NOT EXISTS " + table + "_content_id ON " + table +
                         "_content(c0)");
    }
    if (database.scalarInt("SELECT COUNT(*) FROM notes_fts_config WHERE k = 'automerge' AND v = ?",
                           {SQLiteValue::integer(notesAutomerge)}) == 0) {
        database.execute("INSERT INTO notes_fts (notes_fts, rank) VALUES ('automerge', ?)",
                         {SQLiteValue::integer(notesAutomerge)});
    }
}

} // namespace vell::storage
