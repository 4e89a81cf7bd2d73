#include "VellCore/Meeting/CallCalendarMatch.hpp"
#include "VellCore/Meeting/MeetingReminderSchedule.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

const Date t(800'000'000);

// An event starting and ending at offsets from t; its key is "google:a:c:<id>".
CalendarEventSnapshot event(const char* id, double start, double end) {
    CalendarEventSnapshot snapshot;
    snapshot.accountID = "a";
    snapshot.calendarID = "c";
    snapshot.eventID = id;
    snapshot.title = id;
    snapshot.startAt = t + start;
    snapshot.endAt = t + end;
    return snapshot;
}

CalendarEventCache cache(std::vector<CalendarEventSnapshot> events,
                         std::optional<double> syncedAt = -10) {
    CalendarEventCache result;
    result.accountID = "a";
    if (syncedAt) {
        result.syncedAt = t + *syncedAt;
    }
    result.events = std::move(events);
    return result;
}

TEST(CallCalendarMatch, PicksTheEventACallBelongsTo) {
    const auto now = event("now", -60, 600);
    const struct {
        const char* name;
        CalendarEventCache cache;
        const char* expected; // event title; nullptr: none
    } cases[] = {
        {"never synchronised", cache({now}, std::nullopt), nullptr},
        {"synchronised 900 s ago", cache({now}, -900), nullptr},
        {"synchronised 899 s ago", cache({now}, -899), "now"},
        {"synchronised just now", cache({now}, 0), "now"},
        {"synchronised after t", cache({now}, 1), nullptr},
        {"starts in 300 s", cache({event("soon", 300, 900)}), "soon"},
        {"starts in 301 s", cache({event("later", 301, 900)}), nullptr},
        {"ended at t", cache({event("past", -600, 0)}), nullptr},
        {"latest begun wins", cache({event("early", -600, 600), event("recent", -120, 600)}),
         "recent"},
        {"in progress beats upcoming", cache({event("next", 60, 600), event("running", -600, 600)}),
         "running"},
        {"earliest upcoming wins", cache({event("b200", 200, 900), event("a100", 100, 900)}),
         "a100"},
        {"equal begun starts: greater key", cache({event("k1", -60, 600), event("k2", -60, 600)}),
         "k2"},
        {"equal upcoming starts: smaller key", cache({event("k2", 60, 600), event("k1", 60, 600)}),
         "k1"},
        {"equal in both: first in cache order",
         cache({[] {
                    auto e = event("same", -60, 600);
                    e.title = "first";
                    return e;
                }(),
                event("same", -60, 600)}),
         "first"},
        {"empty cache", cache({}), nullptr},
    };
    for (const auto& c : cases) {
        const auto found = CallCalendarMatch::event(c.cache, t, 900);
        if (c.expected == nullptr) {
            EXPECT_FALSE(found) << c.name;
        } else {
            ASSERT_TRUE(found) << c.name;
            EXPECT_EQ(found->title, c.expected) << c.name;
        }
    }
}

TEST(MeetingReminderSchedule, PicksTheNextReminder) {
    const struct {
        const char* name;
        std::vector<CalendarEventSnapshot> events;
        std::set<std::string> excluding;
        const char* expected; // event title; nullptr: none
        double fireAt;        // offset from t
    } cases[] = {
        {"fires a minute early", {event("e", 600, 900)}, {}, "e", 540},
        {"starting in 30 s: at once", {event("e", 30, 900)}, {}, "e", 0},
        {"starting in 60 s: at once", {event("e", 60, 900)}, {}, "e", 0},
        {"starts at t", {event("e", 0, 900)}, {}, nullptr, 0},
        {"begun", {event("e", -10, 900)}, {}, nullptr, 0},
        {"soonest first", {event("b", 900, 1000), event("a", 600, 1000)}, {}, "a", 540},
        {"both due at once: earlier start",
         {event("b", 50, 1000), event("a", 20, 1000)},
         {},
         "a",
         0},
        {"equal starts: smaller key",
         {event("k2", 600, 900), event("k1", 600, 900)},
         {},
         "k1",
         540},
        {"excluded key skipped",
         {event("a", 600, 900), event("b", 700, 900)},
         {"google:a:c:a"},
         "b",
         640},
        {"all in the past", {event("e", -900, -600)}, {}, nullptr, 0},
        {"no events", {}, {}, nullptr, 0},
    };
    for (const auto& c : cases) {
        // The cache's age is ignored: a stale and an unsynchronised cache both give reminders.
        for (const auto synced : {std::optional<double>(), std::optional<double>(-100'000)}) {
            const auto reminder =
                MeetingReminderSchedule::next(cache(c.events, synced), t, c.excluding);
            if (c.expected == nullptr) {
                EXPECT_FALSE(reminder) << c.name;
            } else {
                ASSERT_TRUE(reminder) << c.name;
                EXPECT_EQ(reminder->event.title, c.expected) << c.name;
                EXPECT_EQ(reminder->fireAt, t + c.fireAt) << c.name;
            }
        }
    }
}

} // namespace
} // namespace vell
