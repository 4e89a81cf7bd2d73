#include "VellStorage/Database/SQLiteDatabase.hpp"

#include "VellCore/Diagnostics/VellError.hpp"
#include "VellStorage/tests/Database/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

namespace vell::storage {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryFolder;

template <class F> LocalStorageFailure sqliteFailureOf(F&& f) {
    try {
        f();
    } catch (const LocalStorageFailure& failure) {
        return failure;
    }
    throw std::logic_error("expected a LocalStorageFailure");
}

class SQLiteDatabaseTest : public ::testing::Test {
protected:
    TemporaryFolder folder;
    fs::path file = folder / "Data/Nested/vell.sqlite";
};

TEST_F(SQLiteDatabaseTest, OpeningCreatesTheFolderAndFileAndASecondConnectionOpensBeside) {
    SQLiteDatabase first(file);
    EXPECT_TRUE(fs::is_regular_file(file));
    first.execute("CREATE TABLE t (x INTEGER)");
    first.execute("INSERT INTO t VALUES (?)", {SQLiteValue::integer(7)});

    SQLiteDatabase second(file);
    EXPECT_EQ(second.scalarInt("SELECT x FROM t"), 7);
}

TEST_F(SQLiteDatabaseTest, OpenFailuresCarryTheCodeOrTheFileSystemError) {
    fs::create_directories(folder / "adirectory");
    LocalStorageFailure failure =
        sqliteFailureOf([&] { SQLiteDatabase db(folder / "adirectory"); });
    EXPECT_EQ(failure.code(), SQLITE_CANTOPEN);
    EXPECT_FALSE(failure.detail().empty());

    std::ofstream(folder / "plainfile") << "x";
    EXPECT_THROW(SQLiteDatabase(folder / "plainfile/vell.sqlite"), fs::filesystem_error);
}

TEST_F(SQLiteDatabaseTest, BindsEveryKindOfValueAsItsOwnStorageClass) {
    SQLiteDatabase db(file);
    db.execute("CREATE TABLE v (value)");
    struct Case {
        SQLiteValue value;
        const char* type;
        std::int64_t length;
    };
    const Case cases[] = {
        {SQLiteValue::integer(-9223372036854775807LL - 1), "integer", 20},
        {SQLiteValue::real(2.5), "real", 3},
        {SQLiteValue::text("héllo"), "text", 5},
        {SQLiteValue::blob(Bytes{0, 1, 2}), "blob", 3},
        // An empty byte string is a zero-length BLOB, not NULL.
        {SQLiteValue::blob(Bytes{}), "blob", 0},
        {SQLiteValue::null(), "null", -1},
    };
    for (const Case& c : cases) {
        db.execute("DELETE FROM v");
        db.execute("INSERT INTO v VALUES (?)", {c.value});
        EXPECT_EQ(db.scalarInt(std::string("SELECT COUNT(*) FROM v WHERE typeof(value) = '") +
                               c.type + "'"),
                  1)
            << c.type;
        EXPECT_EQ(db.scalarInt("SELECT IFNULL(length(value), -1) FROM v"), c.length) << c.type;
    }
}

TEST_F(SQLiteDatabaseTest, OnlyTheFirstStatementOfATextRuns) {
    SQLiteDatabase db(file);
    db.execute("CREATE TABLE a (x); CREATE TABLE b (x)");
    EXPECT_EQ(db.scalarInt("SELECT COUNT(*) FROM sqlite_master WHERE name IN ('a', 'b')"), 1);
}

TEST_F(SQLiteDatabaseTest, StatementFailuresCarryThePrimaryCodeAndLeaveTheConnectionUsable) {
    SQLiteDatabase db(file);
    db.execute("CREATE TABLE t (id TEXT PRIMARY KEY, n INTEGER NOT NULL)");
    db.execute("INSERT INTO t VALUES ('a', 1)");
    struct Case {
        const char* sql;
        SQLiteValues values;
        std::int64_t code;
    };
    const Case cases[] = {
        {"SELEC 1", {}, SQLITE_ERROR},
        {"", {}, SQLITE_OK}, // nothing to compile: a failure with the connection's state
        {"INSERT INTO t VALUES ('a', 2)", {}, SQLITE_CONSTRAINT},
        {"INSERT INTO t VALUES ('b', ?)", {SQLiteValue::null()}, SQLITE_CONSTRAINT},
        {"INSERT INTO t VALUES (?, ?)",
         {SQLiteValue::text("c"), SQLiteValue::integer(1), SQLiteValue::integer(2)},
         SQLITE_RANGE},
    };
    for (const Case& c : cases) {
        LocalStorageFailure failure = sqliteFailureOf([&] { db.execute(c.sql, c.values); });
        EXPECT_EQ(failure.code(), c.code) << c.sql;
        EXPECT_EQ(failure.errorDescription(),
                  "Vell One could not save its local data: " + failure.detail());
    }
    EXPECT_EQ(db.scalarInt("SELECT COUNT(*) FROM t"), 1);
}

TEST_F(SQLiteDatabaseTest, AConnectionWithoutAHandleReportsUnknownSQLiteError) {
    SQLiteDatabase db(file);
    SQLiteDatabase moved(std::move(db));
    EXPECT_EQ(db.handle(), nullptr);
    LocalStorageFailure failure = sqliteFailureOf([&] { db.execute("SELECT 1"); });
    EXPECT_EQ(failure.code(), SQLITE_ERROR);
    EXPECT_EQ(failure.detail(), "Unknown SQLite error");
    EXPECT_THROW(std::rethrow_exception(db.invalidRow("x")), LocalStorageFailure);
    EXPECT_EQ(moved.scalarInt("SELECT 3"), 3);
}

class TransactionTest : public SQLiteDatabaseTest {
protected:
    void SetUp() override { db.execute("CREATE TABLE t (x INTEGER UNIQUE)"); }
    std::int64_t rows() { return db.scalarInt("SELECT COUNT(*) FROM t"); }
    SQLiteDatabase db{file};
};

TEST_F(TransactionTest, ACommittedBodyKeepsItsRowsAndReturnsItsResult) {
    const int result = db.transaction([&] {
        db.execute("INSERT INTO t VALUES (1)");
        db.execute("INSERT INTO t VALUES (2)");
        return 42;
    });
    EXPECT_EQ(result, 42);
    EXPECT_EQ(rows(), 2);
    EXPECT_TRUE(sqlite3_get_autocommit(db.handle()));
}

TEST_F(TransactionTest, AFailingBodyRollsBackAndThrowsItsOwnError) {
    struct BodyError : std::runtime_error {
        using std::runtime_error::runtime_error;
    };
    EXPECT_THROW(db.transaction([&] {
        db.execute("INSERT INTO t VALUES (1)");
        throw BodyError("body");
    }),
                 BodyError);
    // The body's statement failure passes through unchanged, too.
    LocalStorageFailure failure = sqliteFailureOf([&] {
        db.transaction([&] {
            db.execute("INSERT INTO t VALUES (5)");
            db.execute("INSERT INTO t VALUES (5)");
        });
    });
    EXPECT_EQ(failure.code(), SQLITE_CONSTRAINT);
    EXPECT_EQ(rows(), 0);
    EXPECT_TRUE(sqlite3_get_autocommit(db.handle()));
}

TEST_F(TransactionTest, TheBodysErrorWinsOverAFailedRollbackAndAFailedCommitIsThrown) {
    struct BodyError : std::runtime_error {
        using std::runtime_error::runtime_error;
    };
    // The body ends the transaction itself, so the rollback after its error fails too.
    EXPECT_THROW(db.transaction([&] {
        db.execute("INSERT INTO t VALUES (1)");
        db.execute("ROLLBACK");
        throw BodyError("body");
    }),
                 BodyError);
    EXPECT_EQ(rows(), 0);

    // A constraint checked at COMMIT fails the commit: rolled back and thrown.
    db.execute("PRAGMA foreign_keys = ON");
    db.execute("CREATE TABLE parent (id INTEGER PRIMARY KEY)");
    db.execute("CREATE TABLE child (parent_id INTEGER REFERENCES parent(id) DEFERRABLE "
               "INITIALLY DEFERRED)");
    LocalStorageFailure failure = sqliteFailureOf([&] {
        db.transaction([&] {
            db.execute("INSERT INTO t VALUES (2)");
            db.execute("INSERT INTO child VALUES (99)");
        });
    });
    EXPECT_EQ(failure.code(), SQLITE_CONSTRAINT);
    EXPECT_EQ(rows(), 0);
    EXPECT_TRUE(sqlite3_get_autocommit(db.handle()));
}

TEST_F(TransactionTest, ASecondWriterWaitsAtBeginAndFailsBusyWhenTheLockIsKept) {
    SQLiteDatabase other(file);
    sqlite3_busy_timeout(other.handle(), 50);
    db.transaction([&] {
        db.execute("INSERT INTO t VALUES (1)");
        LocalStorageFailure failure = sqliteFailureOf(
            [&] { other.transaction([&] { other.execute("INSERT INTO t VALUES (2)"); }); });
        EXPECT_EQ(failure.code(), SQLITE_BUSY);
    });
    other.transaction([&] { other.execute("INSERT INTO t VALUES (2)"); });
    EXPECT_EQ(rows(), 2);
}

} // namespace
} // namespace vell::storage
