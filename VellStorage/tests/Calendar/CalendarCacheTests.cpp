#include "VellCore/Diagnostics/LocalStorageFailure.hpp"
#include "VellCore/Diagnostics/VellError.hpp"
#include "VellCore/JSON/DecodingError.hpp"
#include "VellStorage/tests/Commands/OpenStore.hpp"

namespace vell::storage {
namespace {

using testing::OpenStoreTest;

CalendarEventSnapshot event(std::string account, std::string id, double start) {
    CalendarEventSnapshot snapshot;
    snapshot.accountID = std::move(account);
    snapshot.calendarID = "primary";
    snapshot.eventID = std::move(id);
    snapshot.title = "Event " + snapshot.eventID;
    snapshot.startAt = Date(start);
    snapshot.endAt = Date(start + 1800);
    return snapshot;
}

class CalendarCacheTest : public OpenStoreTest {};

TEST_F(CalendarCacheTest, ReplacementsSwapTheWholeSetAndClearingEmptiesIt) {
    EXPECT_EQ(wait(store->calendarEventCache()), CalendarEventCache{});

    const auto late = event("other@example.com", "late", 800'000'000);
    const auto early = event("me@example.com", "early", 700'000'000);
    const auto middle = event("me@example.com", "middle", 750'000'000);
    struct Case {
        const char* name;
        std::vector<CalendarEventSnapshot> given;
        std::vector<CalendarEventSnapshot> expected; // ascending by start
    };
    const Case cases[] = {
        {"no events", {}, {}},
        {"given out of order", {late, early, middle}, {early, middle, late}},
        {"a smaller set replaces a larger one", {middle}, {middle}},
    };
    const Date syncedAt(790'000'000.125);
    for (const Case& c : cases) {
        wait(store->replaceCalendarEvents(c.given, "me@example.com", syncedAt));
        const CalendarEventCache cache = wait(store->calendarEventCache());
        EXPECT_EQ(cache.accountID, "me@example.com") << c.name;
        ASSERT_TRUE(cache.syncedAt.has_value()) << c.name;
        EXPECT_EQ(cache.syncedAt->timeIntervalSinceReferenceDate(), 790'000'000.125) << c.name;
        EXPECT_EQ(cache.events, c.expected) << c.name;
    }

    wait(store->replaceCalendarEvents({late, early}, "me@example.com", syncedAt));
    // Each event row keeps the event's own account; the sync row keeps the argument.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM calendar_events WHERE account_id = 'other@example.com' "
                     "AND provider = 'google' AND event_key = '" + late.eventKey() + "'"),
              1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM calendar_sync_state WHERE account_id = "
                     "'me@example.com'"),
              1);

    wait(store->clearCalendarEvents());
    EXPECT_EQ(wait(store->calendarEventCache()), CalendarEventCache{});
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM calendar_events"), 0);

    // Event rows without a sync row (only an outside edit leaves them) are no cache.
    wait(store->replaceCalendarEvents({early}, "me@example.com", syncedAt));
    execute("DELETE FROM calendar_sync_state");
    EXPECT_EQ(wait(store->calendarEventCache()), CalendarEventCache{});
}

TEST_F(CalendarCacheTest, AFailedReplacementKeepsTheEarlierCacheWhole) {
    const auto first = event("me@example.com", "a", 700'000'000);
    const auto second = event("me@example.com", "b", 710'000'000);
    wait(store->replaceCalendarEvents({first, second}, "me@example.com", Date(1000)));
    const CalendarEventCache before = wait(store->calendarEventCache());

    auto duplicate = first;
    duplicate.title = "Same key, other title";
    try {
        wait(store->replaceCalendarEvents({second, first, duplicate}, "new@example.com",
                                          Date(2000)));
        FAIL() << "a set with one key twice was stored";
    } catch (const LocalStorageFailure& failure) {
        EXPECT_EQ(failure.code(), 19); // the primary key's constraint
    }
    EXPECT_EQ(wait(store->calendarEventCache()), before);
}

TEST_F(CalendarCacheTest, UnreadableStoredStateFailsTheRead) {
    wait(store->replaceCalendarEvents({event("me@example.com", "a", 700'000'000)},
                                      "me@example.com", Date(1000)));
    execute("UPDATE calendar_events SET payload = x'7b7d'");
    EXPECT_THROW(wait(store->calendarEventCache()), DecodingError);

    // A sync row without an account (the column allows none only after an outside edit).
    execute("DROP TABLE calendar_sync_state");
    execute("CREATE TABLE calendar_sync_state (provider TEXT PRIMARY KEY, account_id TEXT, "
            "synced_at REAL)");
    execute("INSERT INTO calendar_sync_state VALUES ('google', NULL, 5)");
    try {
        wait(store->calendarEventCache());
        FAIL() << "a sync row without an account was read";
    } catch (const VellError& error) {
        EXPECT_EQ(error.errorDescription(),
                  "Vell One could not save its local data: The stored calendar sync state is "
                  "unreadable.");
    }
}

} // namespace
} // namespace vell::storage
