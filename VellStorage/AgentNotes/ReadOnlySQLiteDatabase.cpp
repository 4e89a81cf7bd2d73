#include "VellStorage/AgentNotes/ReadOnlySQLiteDatabase.hpp"

#include "VellCore/Concurrency/Cancellation.hpp"
#include "VellCore/Foundation/Error.hpp"
#include "VellStorage/AgentNotes/AgentNoteStoreError.hpp"

namespace vell::storage {

namespace {

int interruptWhenCancelled(void* token) {
    return static_cast<const CancellationToken*>(token)->isCancelled() ? 1 : 0;
}

// Keeps the progress handler installed for one statement.
class ProgressHandler {
public:
    ProgressHandler(sqlite3* connection, const CancellationToken& token)
        : connection_(connection), token_(token) {
        sqlite3_progress_handler(connection_, ReadOnlySQLiteDatabase::progressInterval,
                                 &interruptWhenCancelled, &token_);
    }
    ~ProgressHandler() { sqlite3_progress_handler(connection_, 0, nullptr, nullptr); }
    ProgressHandler(const ProgressHandler&) = delete;
    ProgressHandler& operator=(const ProgressHandler&) = delete;

private:
    sqlite3* connection_;
    CancellationToken token_;
};

} // namespace

// ---- Rows ----

bool ReadOnlySQLiteRow::isNull(int column) const {
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

std::int64_t ReadOnlySQLiteRow::integer(int column) const {
    return sqlite3_column_int64(statement_, column);
}

double ReadOnlySQLiteRow::real(int column) const {
    return sqlite3_column_double(statement_, column);
}

std::optional<std::string_view> ReadOnlySQLiteRow::text(int column) const {
    if (isNull(column)) {
        return std::nullopt;
    }
    // Text first, then its length: the order SQLite asks for to avoid a second conversion.
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    const int length = sqlite3_column_bytes(statement_, column);
    if (bytes == nullptr) {
        return std::string_view();
    }
    return std::string_view(bytes, static_cast<std::size_t>(length));
}

// ---- Connection ----

ReadOnlySQLiteDatabase::ReadOnlySQLiteDatabase(const std::filesystem::path& url) {
    sqlite3* opened = nullptr;
    const int result = sqlite3_open_v2(url.c_str(), &opened, openFlags, nullptr);
    SQLiteHandle connection(opened);
    if (result != SQLITE_OK || !connection) {
        throw AgentNoteStoreError::databaseUnavailable();
    }
    sqlite3_busy_timeout(connection.get(), busyTimeoutMilliseconds);
    if (sqlite3_db_readonly(connection.get(), "main") != 1) {
        throw AgentNoteStoreError::databaseUnavailable();
    }
    // Reads go through a memory map of the file, as the application's own connection does: a
    // search touches many pages of the note rows, and copying each through a read call costs
    // more than the search. A library built without memory maps ignores it.
    sqlite3_exec(connection.get(), "PRAGMA mmap_size = 268435456", nullptr, nullptr, nullptr);
    handle_ = std::move(connection);
    try {
        execute("PRAGMA query_only = ON");
        if (scalarInt("PRAGMA query_only") != 1) {
            throw AgentNoteStoreError::databaseUnavailable();
        }
    } catch (...) {
        handle_.reset();
        throw;
    }
}

void ReadOnlySQLiteDatabase::fail() const {
    if (handle_ && sqlite3_errcode(handle_.get()) == SQLITE_INTERRUPT) {
        throw CancellationError();
    }
    throw AgentNoteStoreError::databaseUnavailable();
}

void ReadOnlySQLiteDatabase::bind(sqlite3_stmt* statement, const ReadOnlySQLiteValues& values) {
    int index = 1;
    for (const ReadOnlySQLiteValue& value : values) {
        int result = SQLITE_OK;
        if (const auto* integer = std::get_if<std::int64_t>(&value.value)) {
            result = sqlite3_bind_int64(statement, index, *integer);
        } else if (const auto* real = std::get_if<double>(&value.value)) {
            result = sqlite3_bind_double(statement, index, *real);
        } else {
            const auto& text = std::get<std::string>(value.value);
            result = sqlite3_bind_text64(statement, index, text.data(), text.size(),
                                         SQLITE_TRANSIENT, SQLITE_UTF8);
        }
        if (result != SQLITE_OK) {
            fail();
        }
        ++index;
    }
}

void ReadOnlySQLiteDatabase::withStatement(std::string_view sql, const ReadOnlySQLiteValues& values,
                                           const std::function<void(sqlite3_stmt*)>& body) {
    checkCancellation();
    if (!handle_) {
        throw AgentNoteStoreError::databaseUnavailable();
    }
    sqlite3_stmt* compiled = nullptr;
    const int result = sqlite3_prepare_v2(handle_.get(), sql.data(), static_cast<int>(sql.size()),
                                          &compiled, nullptr);
    SQLiteStatement statement(compiled);
    if (result != SQLITE_OK || !statement) {
        fail();
    }
    bind(statement.get(), values);
    ProgressHandler progress(handle_.get(), currentCancellationToken());
    body(statement.get());
}

void ReadOnlySQLiteDatabase::execute(std::string_view sql, const ReadOnlySQLiteValues& values) {
    withStatement(sql, values, [&](sqlite3_stmt* statement) {
        if (sqlite3_step(statement) != SQLITE_DONE) {
            fail();
        }
    });
}

std::int64_t ReadOnlySQLiteDatabase::scalarInt(std::string_view sql,
                                               const ReadOnlySQLiteValues& values) {
    std::int64_t value = 0;
    withStatement(sql, values, [&](sqlite3_stmt* statement) {
        const int result = sqlite3_step(statement);
        if (result == SQLITE_DONE) {
            throw AgentNoteStoreError::databaseUnavailable();
        }
        if (result != SQLITE_ROW) {
            fail();
        }
        value = sqlite3_column_int64(statement, 0);
    });
    return value;
}

void ReadOnlySQLiteDatabase::rollback() noexcept {
    if (handle_) {
        sqlite3_exec(handle_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

} // namespace vell::storage
