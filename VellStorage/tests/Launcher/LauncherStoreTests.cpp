#include "VellCore/JSON/DecodingError.hpp"
#include "VellStorage/tests/Commands/OpenStore.hpp"

namespace vell::storage {
namespace {

using testing::OpenStoreTest;

LauncherHistoryEntry entry(double unixSeconds, std::string transcript = "open mail",
                           std::optional<UUID> id = std::nullopt) {
    LauncherHistoryEntry e;
    e.id = id.value_or(UUID::random());
    e.createdAt = Date::fromUnixTime(unixSeconds);
    e.transcript = std::move(transcript);
    e.status = LauncherHistoryEntry::Status::succeeded;
    e.detail = "ok";
    return e;
}

CommandRun run(double unixSeconds, std::string detail = "done") {
    CommandInvocation invocation;
    invocation.id = UUID::random();
    invocation.command.id = UUID::random();
    invocation.command.name = "open mail";
    invocation.transcript = "open mail";
    invocation.createdAt = Date::fromUnixTime(unixSeconds);
    return CommandRun(std::move(invocation), CommandRun::Status::succeeded, std::move(detail));
}

// `entry(unixSeconds)` padded so that its payload is exactly `bytes` long.
LauncherHistoryEntry entryOfSize(double unixSeconds, std::int64_t bytes) {
    LauncherHistoryEntry e = entry(unixSeconds, "");
    const auto base = static_cast<std::int64_t>(encodePayload(e).size());
    e.transcript.assign(static_cast<std::size_t>(bytes - base), 'a');
    return e;
}

CommandRun runOfSize(double unixSeconds, std::int64_t bytes) {
    CommandRun r = run(unixSeconds, "");
    const auto base = static_cast<std::int64_t>(encodePayload(r).size());
    r.detail.assign(static_cast<std::size_t>(bytes - base), 'b');
    return r;
}

class LauncherStoreTest : public OpenStoreTest {
protected:
    // The ids of a table's rows, newest first (read without decoding the large payloads).
    std::vector<UUID> ids(const std::string& table) {
        return blockingWait(store->perform([table](SQLiteDatabase& db) {
            std::vector<UUID> result;
            for (const Bytes& id :
                 db.queryBlobs("SELECT id FROM " + table + " ORDER BY created_at DESC")) {
                result.push_back(*UUID::parse(std::string(id.begin(), id.end())));
            }
            return result;
        }));
    }
    std::vector<UUID> historyIDs() { return ids("launcher_history"); }
    std::vector<UUID> runIDs() { return ids("command_runs"); }
};

TEST_F(LauncherStoreTest, TheJournalKeepsTheNewestRowsWithinItsBudget) {
    constexpr std::int64_t budget = SQLiteStore::launcherJournalBudget;
    constexpr std::int64_t oldEntryBytes = 5000;
    const LauncherHistoryEntry oldEntry = entryOfSize(1000, oldEntryBytes);
    const CommandRun oldRun = runOfSize(1500, 2000);
    wait(store->saveLauncherHistory(oldEntry));
    wait(store->saveCommandRun(oldRun));

    // Exactly the budget: nothing goes.
    const LauncherHistoryEntry big = entryOfSize(3000, budget - oldEntryBytes - 2000);
    wait(store->saveLauncherHistory(big));
    EXPECT_EQ(scalar("SELECT (SELECT SUM(length(payload)) FROM launcher_history) + "
                     "(SELECT SUM(length(payload)) FROM command_runs)"),
              budget);
    EXPECT_EQ(historyIDs(), (std::vector<UUID>{big.id, oldEntry.id}));
    EXPECT_EQ(runIDs(), (std::vector<UUID>{oldRun.id()}));

    // Over it: counted newest first, the rows past the budget go from both tables (the runs
    // measured against what is left of the history).
    const CommandRun newRun = runOfSize(4000, oldEntryBytes + 10);
    wait(store->saveCommandRun(newRun));
    EXPECT_EQ(historyIDs(), (std::vector<UUID>{big.id}));
    EXPECT_EQ(runIDs(), (std::vector<UUID>{newRun.id()}));

    // The newest row of each table stays, even one larger than the whole budget.
    const LauncherHistoryEntry huge = entryOfSize(5000, budget + 10);
    wait(store->saveLauncherHistory(huge));
    EXPECT_EQ(historyIDs(), (std::vector<UUID>{huge.id}));
    EXPECT_EQ(runIDs(), (std::vector<UUID>{newRun.id()}));
}

} // namespace
} // namespace vell::storage
