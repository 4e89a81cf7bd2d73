#include "VellStorage/SQLiteStore/SQLiteStore.hpp"

#include "VellCore/Concurrency/OwnedActor.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/Concurrency/ThreadPoolExecutor.hpp"
#include "VellCore/Diagnostics/VellError.hpp"
#include "VellCore/Records/DictionaryTerm.hpp"
#include "VellStorage/tests/Database/TemporaryFolder.hpp"
#include "VellStorage/tests/SQLiteStore/SchemaFixtures.hpp"

#include <gtest/gtest.h>

#include <future>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vell::storage {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryFolder;

// Descriptors of this process open on `file` (the database, not its -wal or -shm files).
int openDescriptors(const fs::path& file) {
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (fs::read_symlink(entry.path(), error) == file)
            ++count;
    }
    return count;
}

// Counts the rows of `table` through a read-only connection in a child process; -1 when the
// child could not read.
int countFromAnotherProcess(const fs::path& file, const char* table) {
    const pid_t child = fork();
    if (child == 0) {
        sqlite3* db = nullptr;
        int code = 255;
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(db, 5000);
            sqlite3_stmt* statement = nullptr;
            const std::string sql = std::string("SELECT COUNT(*) FROM ") + table;
            if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
                sqlite3_step(statement) == SQLITE_ROW) {
                code = sqlite3_column_int(statement, 0);
            }
            sqlite3_finalize(statement);
        }
        sqlite3_close(db);
        _exit(code);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) != 255 ? WEXITSTATUS(status) : -1;
}

class SQLiteStoreTest : public ::testing::Test {
protected:
    OwnedActor<SQLiteStore> open(std::optional<std::int64_t> history = std::nullopt,
                                 std::optional<std::int64_t> notes = std::nullopt,
                                 std::int64_t analyses = 300) {
        return makeOwnedActor<SQLiteStore>(
            file, history, notes, analyses,
            SQLiteStore::Environment{.eventLog = [](std::string, std::string) {}});
    }
    TemporaryFolder folder;
    fs::path file = folder / "Vell One/vell.sqlite";
};

TEST_F(SQLiteStoreTest, LimitsBelowOneBecomeOneAndAbsentOnesStayAbsent) {
    struct Case {
        std::optional<std::int64_t> given;
        std::optional<std::int64_t> kept;
    };
    const Case cases[] = {{std::nullopt, std::nullopt}, {0, 1}, {-5, 1}, {1, 1}, {250, 250}};
    for (const Case& c : cases) {
        auto store = open(c.given, c.given, c.given.value_or(300));
        EXPECT_EQ(store->maximumHistoryRecords(), c.kept);
        EXPECT_EQ(store->maximumNotes(), c.kept);
        EXPECT_EQ(store->maximumMeetingAnalyses(), c.kept.value_or(300));
    }
}

TEST_F(SQLiteStoreTest, TwoInstancesOnOneFileWorkSideBySideAndAReaderInAnotherProcessToo) {
    auto first = open();
    SQLiteDatabase probe(file);
    const auto schema = testing::schemaObjects(probe);
    auto second = open();
    EXPECT_EQ(testing::schemaObjects(probe), schema);
    EXPECT_EQ(probe.scalarInt("PRAGMA user_version"), 20);

    auto insert = [](std::string id) {
        return [id](SQLiteDatabase& db) {
            db.transaction([&] {
                db.execute("INSERT INTO commands (id, payload) VALUES (?, x'7b7d')",
                           {SQLiteValue::text(id)});
            });
        };
    };
    blockingWait(first->perform(insert("A")));
    blockingWait(second->perform(insert("B")));
    EXPECT_EQ(countFromAnotherProcess(file, "commands"), 2);

    // A reader is not held up by a write transaction in progress: it sees the last commit.
    auto held = [&](SQLiteDatabase& db) {
        db.transaction([&] {
            db.execute("INSERT INTO commands (id, payload) VALUES ('C', x'7b7d')");
            EXPECT_EQ(countFromAnotherProcess(file, "commands"), 2);
        });
        return db.scalarInt("SELECT COUNT(*) FROM commands");
    };
    EXPECT_EQ(blockingWait(first->perform(held)), 3);
    EXPECT_EQ(blockingWait(second->perform([](SQLiteDatabase& db) {
                  return db.scalarInt("SELECT COUNT(*) FROM commands");
              })),
              3);
}

TEST_F(SQLiteStoreTest, InstancesOpeningANewFileAtTheSameTimeBothStart) {
    for (int round = 0; round < 3; ++round) {
        const fs::path roundFile = folder / ("round" + std::to_string(round)) / "vell.sqlite";
        std::exception_ptr failures[2];
        OwnedActor<SQLiteStore> stores[2];
        std::thread threads[2];
        for (int i = 0; i < 2; ++i) {
            threads[i] = std::thread([&, i] {
                try {
                    stores[i] = makeOwnedActor<SQLiteStore>(
                        roundFile, std::nullopt, std::nullopt, 300,
                        SQLiteStore::Environment{.eventLog = [](std::string, std::string) {}});
                } catch (...) {
                    failures[i] = std::current_exception();
                }
            });
        }
        for (auto& thread : threads)
            thread.join();
        for (int i = 0; i < 2; ++i) {
            if (!failures[i])
                continue;
            try {
                std::rethrow_exception(failures[i]);
            } catch (const std::exception& error) {
                ADD_FAILURE() << "instance " << i << " of round " << round << ": " << error.what();
            }
        }
    }
}

// Reaches the readers the feature operations use.
class ProbeStore : public SQLiteStore {
public:
    using SQLiteStore::SQLiteStore;
    Task<std::vector<DictionaryTerm>> terms() {
        return perform([this](SQLiteDatabase&) {
            return fetchPayloads<DictionaryTerm>("SELECT payload FROM dictionary_terms ORDER BY id",
                                                 {});
        });
    }
};

// The store waits on SQLite and the disk; it must answer while every compute thread is busy.
TEST_F(SQLiteStoreTest, OperationsRunWhileEveryComputeThreadIsHeld) {
    auto store = open();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    for (std::size_t i = 0; i < sharedThreadPool().threadCount(); ++i) {
        sharedThreadPool().schedule([released] { released.wait(); });
    }
    const auto terms = blockingWait(store->terms(), blockingWorkPool());
    release.set_value();
    EXPECT_TRUE(terms.empty());
}

TEST_F(SQLiteStoreTest, FetchedPayloadsDecodeAllOrNothing) {
    ProbeStore store(file, std::nullopt, std::nullopt, 300,
                     SQLiteStore::Environment{.eventLog = [](std::string, std::string) {}});
    DictionaryTerm first{.id = UUID::random(),
                         .canonical = "Kubernetes",
                         .createdAt = Date(1),
                         .updatedAt = Date(2)};
    DictionaryTerm second{
        .id = UUID::random(), .canonical = "Grafana", .createdAt = Date(3), .updatedAt = Date(4)};
    if (second.id.uuidString() < first.id.uuidString())
        std::swap(first, second);
    auto insert = [&](const std::string& id, Bytes payload) {
        blockingWait(store.perform([&](SQLiteDatabase& db) {
            db.execute("INSERT INTO dictionary_terms VALUES (?, 'x', 0, ?)",
                       {SQLiteValue::text(id), SQLiteValue::blob(std::move(payload))});
        }));
    };
    EXPECT_TRUE(blockingWait(store.terms()).empty());
    insert(first.id.uuidString(), encodePayload(first));
    insert(second.id.uuidString(), encodePayload(second));
    EXPECT_EQ(blockingWait(store.terms()), (std::vector<DictionaryTerm>{first, second}));

    insert("ZZZ", Bytes{'{', '}'});
    EXPECT_THROW(blockingWait(store.terms()), DecodingError);
}

TEST_F(SQLiteStoreTest, AFailedOpenLeavesNoConnectionBehind) {
    {
        SQLiteDatabase db(file);
        db.execute("PRAGMA user_version = 21");
    }
    ASSERT_EQ(openDescriptors(file), 0);
    try {
        open();
        FAIL() << "expected a failure";
    } catch (const VellError& error) {
        EXPECT_EQ(error.errorDescription(),
                  "Vell One could not save its local data: Unsupported database schema 21");
    }
    EXPECT_EQ(openDescriptors(file), 0);
}

} // namespace
} // namespace vell::storage
