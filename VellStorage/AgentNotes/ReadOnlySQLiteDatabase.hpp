#pragma once

// The helper program's connection to the application's database: opened read-only and switched
// to query-only, so nothing done through it can change the file. Every statement first checks
// the current task for cancellation and, while it runs, lets SQLite interrupt it every 1000
// virtual-machine instructions once the task is cancelled.
//
// Failures: an interrupted statement throws `CancellationError`; every other refusal of
// SQLite (open, prepare, bind, step, a busy file after the 1000 ms wait) throws
// `AgentNoteStoreError::databaseUnavailable`. No SQLite error text reaches the caller.
//
// Threading: owned by the read-only note store and used only on its executor. The connection is
// opened in SQLite's serialized mode.

#include "VellStorage/Database/SQLiteStatement.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace vell::storage {

// A value bound to one statement parameter: integer, real or text (copied by SQLite).
struct ReadOnlySQLiteValue {
    using Storage = std::variant<std::int64_t, double, std::string>;
    Storage value;

    static ReadOnlySQLiteValue integer(std::int64_t v) {
        return {Storage{std::in_place_index<0>, v}};
    }
    static ReadOnlySQLiteValue real(double v) { return {Storage{std::in_place_index<1>, v}}; }
    static ReadOnlySQLiteValue text(std::string v) {
        return {Storage{std::in_place_index<2>, std::move(v)}};
    }
};

using ReadOnlySQLiteValues = std::vector<ReadOnlySQLiteValue>;

// The current row of a running query, read by column index from 0.
class ReadOnlySQLiteRow {
public:
    explicit ReadOnlySQLiteRow(sqlite3_stmt* statement) : statement_(statement) {}

    bool isNull(int column) const;
    std::int64_t integer(int column) const;
    // NULL reads as 0.
    double real(int column) const;
    // nullopt for NULL; a view valid until the next step.
    std::optional<std::string_view> text(int column) const;

private:
    sqlite3_stmt* statement_;
};

class ReadOnlySQLiteDatabase {
public:
    static constexpr int openFlags = SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX;
    static constexpr int busyTimeoutMilliseconds = 1000;
    // Virtual-machine instructions between two cancellation checks of a running statement.
    static constexpr int progressInterval = 1000;

    // Opens the file at `url` without creating anything; the connection must report itself
    // read-only and accept query-only mode.
    explicit ReadOnlySQLiteDatabase(const std::filesystem::path& url);
    ReadOnlySQLiteDatabase(const ReadOnlySQLiteDatabase&) = delete;
    ReadOnlySQLiteDatabase& operator=(const ReadOnlySQLiteDatabase&) = delete;

    // Runs one statement that must finish without rows.
    void execute(std::string_view sql, const ReadOnlySQLiteValues& values = {});
    // Column 0 of the first row as an integer; a statement without a row fails.
    std::int64_t scalarInt(std::string_view sql, const ReadOnlySQLiteValues& values = {});
    // Every row mapped by `map(const ReadOnlySQLiteRow&)`, in the order SQLite yields them. An
    // error thrown by `map` stops the statement and is passed on.
    template <class Map>
    auto query(std::string_view sql, const ReadOnlySQLiteValues& values, Map&& map)
        -> std::vector<std::invoke_result_t<Map&, const ReadOnlySQLiteRow&>>;

    // Runs `body` inside one deferred read transaction, so that every statement of it sees the
    // same snapshot, and rolls the transaction back afterwards whatever happened (a cancelled
    // task included).
    template <class Body> std::invoke_result_t<Body&> withSnapshot(Body&& body);

    sqlite3* handle() const { return handle_.get(); }

private:
    // Prepares and binds `sql`, runs `body` over the statement with the progress handler
    // installed, then removes the handler and finalizes the statement on every path.
    void withStatement(std::string_view sql, const ReadOnlySQLiteValues& values,
                       const std::function<void(sqlite3_stmt*)>& body);
    void bind(sqlite3_stmt* statement, const ReadOnlySQLiteValues& values);
    // The error of the connection's last refusal: cancellation when it was interrupted.
    [[noreturn]] void fail() const;
    // Ends the read transaction; its result is of no interest and cancellation does not stop it.
    void rollback() noexcept;

    SQLiteHandle handle_;
};

template <class Map>
auto ReadOnlySQLiteDatabase::query(std::string_view sql, const ReadOnlySQLiteValues& values,
                                   Map&& map)
    -> std::vector<std::invoke_result_t<Map&, const ReadOnlySQLiteRow&>> {
    std::vector<std::invoke_result_t<Map&, const ReadOnlySQLiteRow&>> rows;
    withStatement(sql, values, [&](sqlite3_stmt* statement) {
        for (;;) {
            const int result = sqlite3_step(statement);
            if (result == SQLITE_DONE) {
                return;
            }
            if (result != SQLITE_ROW) {
                fail();
            }
            rows.push_back(map(ReadOnlySQLiteRow(statement)));
        }
    });
    return rows;
}

template <class Body>
std::invoke_result_t<Body&> ReadOnlySQLiteDatabase::withSnapshot(Body&& body) {
    execute("BEGIN DEFERRED");
    struct Rollback {
        ReadOnlySQLiteDatabase* database;
        ~Rollback() { database->rollback(); }
    } rollbackOnExit{this};
    return body();
}

} // namespace vell::storage
