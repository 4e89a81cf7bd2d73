#include "VellStorage/Database/SQLiteDatabase.hpp"

#include "VellCore/Diagnostics/VellError.hpp"

namespace vell::storage {

namespace {

Bytes columnBytes(sqlite3_stmt* statement, int column) {
    const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement, column));
    const int size = sqlite3_column_bytes(statement, column);
    if (data == nullptr || size <= 0) {
        return {};
    }
    return Bytes(data, data + size);
}

} // namespace

// Each reader prepares, binds and steps under the same frame: a failed bind or step finalizes
// the statement before the failure is thrown, and no partial result is returned.

std::vector<SQLitePayloadRow> SQLiteDatabase::queryPayloadRows(std::string_view sql,
                                                               const SQLiteValues& values) {
    SQLiteStatement statement = prepareBound(sql, values);
    std::vector<SQLitePayloadRow> rows;
    int result = SQLITE_ROW;
    while ((result = sqlite3_step(statement.get())) == SQLITE_ROW) {
        Bytes payload = columnBytes(statement.get(), 0);
        const auto* id = sqlite3_column_text(statement.get(), 2);
        if (payload.empty() || id == nullptr) {
            std::exception_ptr error = invalidRow("A stored record is unreadable.");
            statement.reset();
            std::rethrow_exception(error);
        }
        rows.push_back(SQLitePayloadRow{std::move(payload),
                                        sqlite3_column_double(statement.get(), 1),
                                        reinterpret_cast<const char*>(id)});
    }
    if (result != SQLITE_DONE) {
        failStatement(statement);
    }
    return rows;
}

std::vector<Bytes> SQLiteDatabase::queryBlobs(std::string_view sql, const SQLiteValues& values) {
    SQLiteStatement statement = prepareBound(sql, values);
    std::vector<Bytes> blobs;
    int result = SQLITE_ROW;
    while ((result = sqlite3_step(statement.get())) == SQLITE_ROW) {
        blobs.push_back(columnBytes(statement.get(), 0));
    }
    if (result != SQLITE_DONE) {
        failStatement(statement);
    }
    return blobs;
}

std::optional<std::vector<Bytes>> SQLiteDatabase::queryFirstRowBlobs(std::string_view sql,
                                                                     const SQLiteValues& values) {
    SQLiteStatement statement = prepareBound(sql, values);
    const int result = sqlite3_step(statement.get());
    if (result == SQLITE_ROW) {
        std::vector<Bytes> columns;
        for (int column = 0; column < sqlite3_column_count(statement.get()); ++column) {
            columns.push_back(columnBytes(statement.get(), column));
        }
        return columns;
    }
    if (result != SQLITE_DONE) {
        failStatement(statement);
    }
    return std::nullopt;
}

std::int64_t SQLiteDatabase::scalarInt(std::string_view sql, const SQLiteValues& values) {
    SQLiteStatement statement = prepareBound(sql, values);
    const int result = sqlite3_step(statement.get());
    if (result == SQLITE_ROW) {
        return sqlite3_column_int64(statement.get(), 0);
    }
    if (result != SQLITE_DONE) {
        failStatement(statement);
    }
    throw VellError::storageFailure("A stored value is missing.",
                                    DiagnosticCause(DiagnosticCause::Reason::storageRecordMissing,
                                                    DiagnosticCause::Domain::none, std::nullopt));
}

} // namespace vell::storage
