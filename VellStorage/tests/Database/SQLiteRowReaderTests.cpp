#include "VellStorage/Database/SQLiteDatabase.hpp"

#include "VellCore/Diagnostics/VellError.hpp"
#include "VellStorage/tests/Database/TemporaryFolder.hpp"

#include <gtest/gtest.h>

namespace vell::storage {
namespace {

using testing::TemporaryFolder;

template <class F> VellError storageErrorOf(F&& f) {
    try {
        f();
    } catch (const VellError& error) {
        return error;
    }
    throw std::logic_error("expected a VellError");
}

class RowReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        db.execute("CREATE TABLE r (payload BLOB, sort REAL, id TEXT, n INTEGER)");
    }
    void insert(SQLiteValue payload, SQLiteValue sort, SQLiteValue id, std::int64_t n) {
        db.execute("INSERT INTO r VALUES (?, ?, ?, ?)",
                   {std::move(payload), std::move(sort), std::move(id), SQLiteValue::integer(n)});
    }
    TemporaryFolder folder;
    SQLiteDatabase db{folder / "vell.sqlite"};
};

TEST_F(RowReaderTest, PayloadRowsAreReadInOrderWithANullSortAsZero) {
    insert(SQLiteValue::blob({1, 2}), SQLiteValue::real(10.5), SQLiteValue::text("a"), 1);
    insert(SQLiteValue::text("{}"), SQLiteValue::null(), SQLiteValue::text("b"), 2);
    const auto rows = db.queryPayloadRows("SELECT payload, sort, id FROM r ORDER BY n");
    const std::vector<SQLitePayloadRow> expected = {{Bytes{1, 2}, 10.5, "a"},
                                                    {Bytes{'{', '}'}, 0, "b"}};
    EXPECT_EQ(rows, expected);
}

TEST_F(RowReaderTest, APayloadRowWithoutBytesOrIdIsUnreadableButBlobsReadItAsEmpty) {
    struct Case {
        const char* name;
        SQLiteValue payload;
        SQLiteValue id;
    };
    const Case cases[] = {
        {"empty blob", SQLiteValue::blob({}), SQLiteValue::text("x")},
        {"null payload", SQLiteValue::null(), SQLiteValue::text("x")},
        {"null id", SQLiteValue::blob({1}), SQLiteValue::null()},
    };
    for (const Case& c : cases) {
        db.execute("DELETE FROM r");
        insert(SQLiteValue::blob({9}), SQLiteValue::real(1), SQLiteValue::text("good"), 1);
        insert(c.payload, SQLiteValue::real(2), c.id, 2);
        VellError error = storageErrorOf(
            [&] { db.queryPayloadRows("SELECT payload, sort, id FROM r ORDER BY n"); });
        EXPECT_EQ(error.errorCase(), VellError::Case::storageFailure) << c.name;
        EXPECT_EQ(error.detail(), "A stored record is unreadable.") << c.name;
        ASSERT_TRUE(error.cause()) << c.name;
        EXPECT_EQ(error.cause()->reason(), DiagnosticCause::Reason::storageCorrupt);
        EXPECT_EQ(error.cause()->domain(), DiagnosticCause::Domain::none);

        const auto blobs = db.queryBlobs("SELECT payload FROM r ORDER BY n");
        ASSERT_EQ(blobs.size(), 2u) << c.name;
        EXPECT_EQ(blobs[0], Bytes{9});
        if (std::string(c.name) != "null id") {
            EXPECT_TRUE(blobs[1].empty()) << c.name;
        }
    }
}

TEST_F(RowReaderTest, ScalarIntReadsTheFirstRowAndRefusesNoRow) {
    insert(SQLiteValue::blob({1}), SQLiteValue::real(1), SQLiteValue::text("a"), 5);
    insert(SQLiteValue::blob({1}), SQLiteValue::real(1), SQLiteValue::text("b"), 6);
    EXPECT_EQ(db.scalarInt("SELECT COUNT(*) FROM r WHERE id = ?", {SQLiteValue::text("zz")}), 0);
    EXPECT_EQ(db.scalarInt("SELECT n FROM r ORDER BY n DESC"), 6);
    EXPECT_EQ(db.scalarInt("SELECT NULL"), 0);

    VellError error = storageErrorOf([&] { db.scalarInt("SELECT n FROM r WHERE id = 'none'"); });
    EXPECT_EQ(error.detail(), "A stored value is missing.");
    ASSERT_TRUE(error.cause());
    EXPECT_EQ(error.cause()->reason(), DiagnosticCause::Reason::storageRecordMissing);
    EXPECT_EQ(error.errorDescription(),
              "Vell One could not save its local data: A stored value is missing.");
}

TEST_F(RowReaderTest, AStepFailureAfterTheFirstRowThrowsAndTheConnectionStaysUsable) {
    insert(SQLiteValue::blob({1}), SQLiteValue::real(1), SQLiteValue::text("a"), 1);
    insert(SQLiteValue::blob({2}), SQLiteValue::real(2), SQLiteValue::text("b"), 2);
    // abs() of the smallest integer overflows at run time, on the second row only.
    const char* failing = "SELECT CASE WHEN n = 2 THEN abs(-9223372036854775807 - 1) "
                          "ELSE payload END, sort, id FROM r ORDER BY n";
    try {
        db.queryPayloadRows(failing);
        FAIL() << "expected a failure";
    } catch (const LocalStorageFailure& failure) {
        EXPECT_EQ(failure.code(), SQLITE_ERROR);
        EXPECT_NE(failure.detail().find("overflow"), std::string::npos);
    }
    EXPECT_THROW(db.queryBlobs(failing), LocalStorageFailure);
    EXPECT_EQ(db.scalarInt("SELECT COUNT(*) FROM r"), 2);
}

} // namespace
} // namespace vell::storage
