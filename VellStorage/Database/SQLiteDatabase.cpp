#include "VellStorage/Database/SQLiteDatabase.hpp"

#include "VellCore/Diagnostics/DiagnosticClassification.hpp"
#include "VellCore/Diagnostics/VellError.hpp"
#include "VellStorage/Folders/AppSupportPaths.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <variant>

namespace vell::storage {

namespace {

constexpr const char* unknownSQLiteError = "Unknown SQLite error";

} // namespace

SQLiteDatabase::SQLiteDatabase(const std::filesystem::path& url, StorageEventLog eventLog)
    : url_(url), eventLog_(std::move(eventLog)),
      noteFiles_(AppSupportPaths(url.parent_path()).notetaker) {
    if (url.has_parent_path()) {
        std::filesystem::create_directories(url.parent_path());
    }
    sqlite3* opened = nullptr;
    const int result = sqlite3_open_v2(url.c_str(), &opened, openFlags, nullptr);
    if (result != SQLITE_OK) {
        std::int64_t code = SQLITE_CANTOPEN;
        std::string message = unknownSQLiteError;
        if (opened != nullptr) {
            code = sqlite3_errcode(opened) & 0xff;
            message = sqlite3_errmsg(opened);
            sqlite3_close_v2(opened);
        }
        throw LocalStorageFailure(code, std::move(message));
    }
    handle_.reset(opened);
    sqlite3_busy_timeout(handle_.get(), busyTimeoutMilliseconds);
}

void SQLiteDatabase::mapForReading() noexcept {
    sqlite3_exec(handle_.get(), "PRAGMA mmap_size = 268435456", nullptr, nullptr, nullptr);
}

SQLiteDatabase::~SQLiteDatabase() = default;

SQLiteDatabase::SQLiteDatabase(SQLiteDatabase&& other) noexcept
    : url_(std::move(other.url_)), eventLog_(std::move(other.eventLog_)),
      noteFiles_(std::move(other.noteFiles_)), pendingNotes_(std::move(other.pendingNotes_)),
      pendingNoteIDs_(std::move(other.pendingNoteIDs_)),
      pendingSyncs_(std::move(other.pendingSyncs_)),
      pendingRemovals_(std::move(other.pendingRemovals_)), now_(std::move(other.now_)),
      handle_(std::move(other.handle_)) {}

LocalStorageFailure SQLiteDatabase::statementFailure() const {
    if (!handle_) {
        return LocalStorageFailure(SQLITE_ERROR, unknownSQLiteError);
    }
    return LocalStorageFailure(sqlite3_errcode(handle_.get()) & 0xff,
                               sqlite3_errmsg(handle_.get()));
}

void SQLiteDatabase::failStatement(SQLiteStatement& statement) const {
    LocalStorageFailure failure = statementFailure();
    statement.reset(); // finalize first, then throw
    throw failure;
}

SQLiteStatement SQLiteDatabase::prepare(std::string_view sql) {
    // Copied so that the text ends in a zero: compiled with length -1 and no tail.
    const std::string text(sql);
    sqlite3_stmt* compiled = nullptr;
    const int result = sqlite3_prepare_v2(handle_.get(), text.c_str(), -1, &compiled, nullptr);
    SQLiteStatement statement(compiled);
    if (result != SQLITE_OK || !statement) {
        failStatement(statement);
    }
    return statement;
}

void SQLiteDatabase::bind(const SQLiteValues& values, sqlite3_stmt* statement) {
    int index = 1;
    for (const SQLiteValue& value : values) {
        const int result = std::visit(
            [&](const auto& v) -> int {
                using V = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<V, std::int64_t>) {
                    return sqlite3_bind_int64(statement, index, v);
                } else if constexpr (std::is_same_v<V, double>) {
                    return sqlite3_bind_double(statement, index, v);
                } else if constexpr (std::is_same_v<V, std::string>) {
                    // Up to the terminating zero, as the text form of the value is read.
                    return sqlite3_bind_text(statement, index, v.c_str(), -1, SQLITE_TRANSIENT);
                } else if constexpr (std::is_same_v<V, Bytes>) {
                    if (v.empty()) {
                        return sqlite3_bind_zeroblob(statement, index, 0);
                    }
                    return sqlite3_bind_blob64(statement, index, v.data(), v.size(),
                                               SQLITE_TRANSIENT);
                } else {
                    return sqlite3_bind_null(statement, index);
                }
            },
            value.value);
        if (result != SQLITE_OK) {
            throw statementFailure();
        }
        ++index;
    }
}

SQLiteStatement SQLiteDatabase::prepareBound(std::string_view sql, const SQLiteValues& values) {
    SQLiteStatement statement = prepare(sql);
    bind(values, statement.get());
    return statement;
}

void SQLiteDatabase::execute(std::string_view sql, const SQLiteValues& values) {
    SQLiteStatement statement = prepareBound(sql, values);
    int result = SQLITE_ROW;
    while ((result = sqlite3_step(statement.get())) == SQLITE_ROW) {
    }
    if (result != SQLITE_DONE) {
        failStatement(statement);
    }
}

std::exception_ptr SQLiteDatabase::invalidRow(const std::string& message) const {
    if (!handle_) {
        return std::make_exception_ptr(LocalStorageFailure(SQLITE_ERROR, unknownSQLiteError));
    }
    const int code = sqlite3_errcode(handle_.get()) & 0xff;
    if (code == SQLITE_OK || code == SQLITE_ROW || code == SQLITE_DONE) {
        return std::make_exception_ptr(VellError::storageFailure(
            message, DiagnosticCause(DiagnosticCause::Reason::storageCorrupt,
                                     DiagnosticCause::Domain::none, std::nullopt)));
    }
    return std::make_exception_ptr(statementFailure());
}

void SQLiteDatabase::throwForCaller(std::exception_ptr failure) const {
    try {
        std::rethrow_exception(failure);
    } catch (const std::filesystem::filesystem_error& error) {
        eventLog_("store_note_files_failed", describeForEventLog(failure));
        throw VellError::storageFailure("The note's files could not be saved.",
                                        classifyFailure(error));
    }
}

std::filesystem::path SQLiteDatabase::reserveURL() const {
    return url_.parent_path() / (url_.filename().string() + "-reserve");
}

void SQLiteDatabase::keepReserve() noexcept {
    const std::filesystem::path reserve = reserveURL();
    struct stat status {};
    if (::stat(reserve.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
        static_cast<std::int64_t>(status.st_blocks) * 512 >= reserveBytes) {
        return;
    }
    struct statvfs disk {};
    if (::statvfs(url_.parent_path().c_str(), &disk) != 0 ||
        static_cast<std::int64_t>(disk.f_bavail) * static_cast<std::int64_t>(disk.f_frsize) <
            2 * reserveBytes) {
        return;
    }
    const int fd = ::open(reserve.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    // Blocks allocated for real, not a sparse file: releasing it must give space back.
    const int result = ::posix_fallocate(fd, 0, reserveBytes);
    ::close(fd);
    if (result != 0)
        ::unlink(reserve.c_str()); // half a reserve would only look like one
}

void SQLiteDatabase::releaseReserve() noexcept {
    ::unlink(reserveURL().c_str());
}

void SQLiteDatabase::beginTransaction() {
    execute("BEGIN IMMEDIATE");
    pendingNotes_.clear();
    pendingNoteIDs_.clear();
    pendingSyncs_.clear();
    pendingRemovals_.clear();
}

void SQLiteDatabase::abandonTransaction() noexcept {
    try {
        execute("ROLLBACK");
    } catch (...) {
        // The body's error is the one that matters; a failed rollback leaves SQLite to undo.
    }
    discardStagedNotes();
}

} // namespace vell::storage
