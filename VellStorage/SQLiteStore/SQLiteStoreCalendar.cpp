// The calendar event cache: the last fetched set of events and the time of that fetch. Only one
// calendar provider exists; every statement names it. The sync row decides whether a cache
// exists at all, so a replacement or a clearing changes the row and the events together.

#include "VellStorage/SQLiteStore/SQLiteStore.hpp"

namespace vell::storage {

namespace {

constexpr std::string_view provider = "google";

SQLiteValue providerValue() {
    return SQLiteValue::text(std::string(provider));
}

} // namespace

std::optional<std::pair<std::string, double>>
SQLiteDatabase::queryCalendarSyncState(std::string_view sql, const SQLiteValues& values) {
    SQLiteStatement statement = prepareBound(sql, values);
    const int result = sqlite3_step(statement.get());
    if (result == SQLITE_DONE) {
        return std::nullopt;
    }
    if (result != SQLITE_ROW) {
        failStatement(statement);
    }
    const auto* account = sqlite3_column_text(statement.get(), 0);
    if (account == nullptr) {
        std::exception_ptr error = invalidRow("The stored calendar sync state is unreadable.");
        statement.reset();
        std::rethrow_exception(error);
    }
    return std::pair<std::string, double>(reinterpret_cast<const char*>(account),
                                          sqlite3_column_double(statement.get(), 1));
}

Task<CalendarEventCache> SQLiteStore::calendarEventCache() {
    return perform([this](SQLiteDatabase& db) {
        const auto syncState = db.queryCalendarSyncState(
            "SELECT account_id, synced_at FROM calendar_sync_state WHERE provider = ? LIMIT 1",
            {providerValue()});
        if (!syncState) {
            return CalendarEventCache{};
        }
        return CalendarEventCache{
            .accountID = syncState->first,
            .syncedAt = Date::fromUnixTime(syncState->second),
            .events =
                fetchPayloads<CalendarEventSnapshot>("SELECT payload FROM calendar_events WHERE "
                                                     "provider = 'google' ORDER BY start_at ASC",
                                                     {}),
        };
    });
}

Task<void> SQLiteStore::replaceCalendarEvents(std::vector<CalendarEventSnapshot> events,
                                              std::string accountID, Date syncedAt) {
    return perform([events = std::move(events), accountID = std::move(accountID),
                    syncedAt](SQLiteDatabase& db) {
        db.transaction([&] {
            db.execute("DELETE FROM calendar_events WHERE provider = ?", {providerValue()});
            for (const CalendarEventSnapshot& event : events) {
                Bytes payload = encodePayload(event); // a failure rolls the whole set back
                db.execute("INSERT INTO calendar_events\n  (event_key, provider, account_id, "
                           "start_at, end_at, payload)\nVALUES (?, ?, ?, ?, ?, ?)",
                           {SQLiteValue::text(event.eventKey()), providerValue(),
                            SQLiteValue::text(event.accountID),
                            SQLiteValue::real(event.startAt.timeIntervalSince1970()),
                            SQLiteValue::real(event.endAt.timeIntervalSince1970()),
                            SQLiteValue::blob(std::move(payload))});
            }
            db.execute("INSERT OR REPLACE INTO calendar_sync_state (provider, account_id, "
                       "synced_at)\nVALUES (?, ?, ?)",
                       {providerValue(), SQLiteValue::text(accountID),
                        SQLiteValue::real(syncedAt.timeIntervalSince1970())});
        });
    });
}

Task<void> SQLiteStore::clearCalendarEvents() {
    return perform([](SQLiteDatabase& db) {
        db.transaction([&] {
            db.execute("DELETE FROM calendar_events WHERE provider = ?", {providerValue()});
            db.execute("DELETE FROM calendar_sync_state WHERE provider = ?", {providerValue()});
        });
    });
}

} // namespace vell::storage
