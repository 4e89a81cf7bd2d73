#pragma once

// Scoped ownership of a compiled statement: finalized when the owner goes, on every path.

#include <sqlite3.h>

#include <memory>

namespace vell::storage {

struct SQLiteStatementFinalizer {
    void operator()(sqlite3_stmt* statement) const noexcept { sqlite3_finalize(statement); }
};

using SQLiteStatement = std::unique_ptr<sqlite3_stmt, SQLiteStatementFinalizer>;

struct SQLiteConnectionCloser {
    void operator()(sqlite3* connection) const noexcept { sqlite3_close_v2(connection); }
};

using SQLiteHandle = std::unique_ptr<sqlite3, SQLiteConnectionCloser>;

} // namespace vell::storage
