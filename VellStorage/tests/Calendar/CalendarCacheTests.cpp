#include "VellCore/Diagnostics/LocalStorageFailure.hpp"
#include "VellCore/Diagnostics/VellError.hpp"
#include "VellCore/JSON/DecodingError.hpp"
#include "VellStorage/tests/Commands/OpenStore.hpp"
#include "VellStorage/tests/StoreBuilders.hpp"

namespace vell::storage {
namespace {

using testing::OpenStoreTest;
constexpr auto event = testing::cachedEvent;

class CalendarCacheTest : public OpenStoreTest {};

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
    wait(store->replaceCalendarEvents({event("me@example.com", "a", 700'000'000)}, "me@example.com",
                                      Date(1000)));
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
