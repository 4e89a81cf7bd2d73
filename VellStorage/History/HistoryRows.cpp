#include "VellStorage/History/HistoryRows.hpp"

#include "VellCore/Diagnostics/LocalStorageFailure.hpp"
#include "VellStorage/Database/SQLiteDatabase.hpp"

#include <stdexcept>

namespace vell::storage {

namespace {

// The failure of a step that neither gave a row nor finished: the connection's code and text,
// taken before the statement is finalized.
LocalStorageFailure stepFailure(const SQLiteDatabase& database) {
    return LocalStorageFailure(sqlite3_errcode(database.handle()) & 0xff,
                               sqlite3_errmsg(database.handle()));
}

// Prepares and binds `sql`, then hands every row to `read`, which appends it to `rows` or
// throws. The statement is owned here, so it is finalized before any failure leaves.
template <class Row, class Read>
std::vector<Row> readRows(SQLiteDatabase& database, std::string_view sql,
                          const SQLiteValues& values, Read read) {
    SQLiteStatement statement = database.prepare(sql);
    database.bind(values, statement.get());
    std::vector<Row> rows;
    int result = SQLITE_ROW;
    while ((result = sqlite3_step(statement.get())) == SQLITE_ROW) {
        read(statement.get(), rows);
    }
    if (result != SQLITE_DONE) {
        const LocalStorageFailure failure = stepFailure(database);
        statement.reset();
        throw failure;
    }
    return rows;
}

const char* columnText(sqlite3_stmt* statement, int column) {
    return reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
}

} // namespace

std::vector<SQLiteHistoryListRow>
queryHistoryListRows(SQLiteDatabase& database, std::string_view sql, const SQLiteValues& values) {
    return readRows<SQLiteHistoryListRow>(
        database, sql, values,
        [&](sqlite3_stmt* statement, std::vector<SQLiteHistoryListRow>& rows) {
            const char* id = columnText(statement, 0);
            const char* transcript = columnText(statement, 2);
            if (id == nullptr || transcript == nullptr) {
                std::rethrow_exception(
                    database.invalidRow("A stored history entry is unreadable."));
            }
            rows.push_back(SQLiteHistoryListRow{
                .id = id,
                .createdAt = sqlite3_column_double(statement, 1),
                .finalTranscript = std::string(
                    transcript, static_cast<std::size_t>(sqlite3_column_bytes(statement, 2))),
                .wordCount = sqlite3_column_int64(statement, 3),
                .audioDuration = sqlite3_column_double(statement, 4),
                .sequence = sqlite3_column_int64(statement, 5),
            });
        });
}

std::vector<SQLiteHistoryAccountingRow> queryHistoryAccountingRows(SQLiteDatabase& database,
                                                                   std::string_view sql,
                                                                   const SQLiteValues& values) {
    return readRows<SQLiteHistoryAccountingRow>(
        database, sql, values,
        [](sqlite3_stmt* statement, std::vector<SQLiteHistoryAccountingRow>& rows) {
            rows.push_back(SQLiteHistoryAccountingRow{
                .createdAt = sqlite3_column_double(statement, 0),
                .wordCount = sqlite3_column_int64(statement, 1),
                .audioDuration = sqlite3_column_double(statement, 2),
            });
        });
}

} // namespace vell::storage
