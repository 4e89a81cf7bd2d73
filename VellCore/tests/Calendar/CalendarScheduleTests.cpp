#include "VellCore/Calendar/CalendarComingUp.hpp"
#include "VellCore/Calendar/CalendarSchedule.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

// Pinned: New York time, US English. 2025-01-13 is a Monday.
const Calendar newYork = *Calendar::inTimeZone("America/New_York");
const text::Locale usEnglish("en_US");

Date at(const char* iso) {
    const auto date = Date::parseISO8601(iso);
    EXPECT_TRUE(date) << iso;
    return date.value_or(Date());
}

const Date mondayNoon = at("2025-01-13T12:00:00-05:00");

CalendarEventSnapshot event(std::string id, Date start, Date end) {
    return CalendarEventSnapshot{.accountID = "me@x.org",
                                 .calendarID = "primary",
                                 .eventID = std::move(id),
                                 .title = "Meeting",
                                 .startAt = start,
                                 .endAt = end};
}

CalendarEventCache fetched(std::vector<CalendarEventSnapshot> events, Date now = mondayNoon,
                           double ago = 60) {
    return {.accountID = "me@x.org", .syncedAt = now - ago, .events = std::move(events)};
}

CalendarSchedule build(const CalendarEventCache& cache, Date now = mondayNoon) {
    return CalendarSchedule(cache, now, newYork, usEnglish, 900);
}

// "Today: a, b | Tomorrow: c" — titles with the event identifiers of each day.
std::string outline(const CalendarSchedule& schedule) {
    std::string text;
    for (const auto& day : schedule.days) {
        if (!text.empty()) {
            text += " | ";
        }
        text += day.title + (day.isToday ? "*" : "") + ":";
        for (std::size_t i = 0; i < day.events.size(); ++i) {
            text += (i ? ", " : " ") + day.events[i].eventID;
        }
    }
    return text;
}

TEST(CalendarSchedule, ListsWhatHasNotEndedWithinTheLookAheadByDay) {
    const Date now = mondayNoon;
    struct Case {
        const char* name;
        std::vector<CalendarEventSnapshot> events;
        std::string outline;
    };
    const Case cases[] = {
        {"Monday 23:59, Tuesday 00:00 and Thursday give Today, Tomorrow and a date",
         {event("thu", at("2025-01-16T10:00:00-05:00"), at("2025-01-16T11:00:00-05:00")),
          event("mon", at("2025-01-13T23:59:00-05:00"), at("2025-01-14T00:30:00-05:00")),
          event("tue", at("2025-01-14T00:00:00-05:00"), at("2025-01-14T01:00:00-05:00"))},
         "Today*: mon | Tomorrow: tue | Thu, Jan 16: thu"},
        {"an event that ends exactly now is gone",
         {event("ended", now - 3600, now), event("on", now - 3600, now + 1)},
         "Today*: on"},
        {"begun yesterday and still running belongs to today",
         {event("later", now + 1800, now + 3600),
          event("overnight", at("2025-01-12T20:00:00-05:00"), now + 3600)},
         "Today*: overnight, later"},
        {"running since 08:00 comes before 10:00 the same day",
         {event("ten", at("2025-01-13T10:00:00-05:00"), at("2025-01-13T13:00:00-05:00")),
          event("eight", at("2025-01-13T08:00:00-05:00"), at("2025-01-13T14:00:00-05:00"))},
         "Today*: eight, ten"},
        {"starting exactly fourteen days ahead is not listed; a second earlier is",
         {event("edge", now + 1209600, now + 1213200),
          event("inside", now + 1209599, now + 1213200)},
         "Mon, Jan 27: inside"},
        {"same start: ascending event key; a duplicate stays, in cache order",
         {event("b", now + 600, now + 1200), event("a", now + 600, now + 1200),
          event("B", now + 600, now + 1200), event("a", now + 600, now + 1200)},
         "Today*: B, a, a, b"},
        {"nothing upcoming", {event("past", now - 7200, now - 3600)}, ""},
    };
    for (const auto& c : cases) {
        const auto schedule = build(fetched(c.events));
        EXPECT_TRUE(schedule.isCurrent) << c.name;
        EXPECT_EQ(outline(schedule), c.outline) << c.name;
    }
}

TEST(CalendarSchedule, DaysStartAtLocalMidnightAndEventsFlatten) {
    const auto first =
        event("first", at("2025-01-13T15:00:00-05:00"), at("2025-01-13T16:00:00-05:00"));
    const auto second =
        event("second", at("2025-01-15T09:00:00-05:00"), at("2025-01-15T10:00:00-05:00"));
    const auto schedule = build(fetched({second, first}));
    ASSERT_EQ(schedule.days.size(), 2u);
    EXPECT_EQ(schedule.days[0].start, at("2025-01-13T00:00:00-05:00"));
    EXPECT_EQ(schedule.days[0].id(), schedule.days[0].start);
    EXPECT_EQ(schedule.days[1].start, at("2025-01-15T00:00:00-05:00"));
    EXPECT_EQ(schedule.days[1].title, "Wed, Jan 15");
    EXPECT_EQ(schedule.events(), (std::vector<CalendarEventSnapshot>{first, second}));
}

TEST(CalendarSchedule, OnlyARecentFetchIsShown) {
    const auto running = event("on", mondayNoon - 60, mondayNoon + 60);
    struct Case {
        const char* name;
        std::optional<double> syncedAgo;
        bool isCurrent;
    };
    const Case cases[] = {
        {"never fetched", std::nullopt, false},
        {"899 s old", 899, true},
        {"just fetched", 0, true},
        {"900 s old", 900, false},
        {"fetched a second in the future", -1, false},
    };
    for (const auto& c : cases) {
        CalendarEventCache cache{
            .accountID = "me@x.org", .syncedAt = std::nullopt, .events = {running}};
        if (c.syncedAgo) {
            cache.syncedAt = mondayNoon - *c.syncedAgo;
        }
        const auto schedule = build(cache);
        EXPECT_EQ(schedule.isCurrent, c.isCurrent) << c.name;
        EXPECT_EQ(schedule.syncedAt, cache.syncedAt) << c.name;
        EXPECT_EQ(schedule.days.size(), c.isCurrent ? 1u : 0u) << c.name;
    }
    EXPECT_EQ(build(CalendarEventCache{}), CalendarSchedule::empty());
}

TEST(CalendarDay, TitlesFollowCalendarDaysAndTheLocale) {
    const Date today = at("2025-03-08T00:00:00-05:00"); // Saturday before the clocks go forward
    struct Case {
        Date day;
        const char* locale;
        const char* title;
    };
    const Case cases[] = {
        {today, "en_US", "Today"},
        {today, "de_DE", "Today"},
        {at("2025-03-09T00:00:00-05:00"), "en_US", "Tomorrow"},
        // Sunday is 23 hours long: Monday still is no "Tomorrow", and Monday starts at -04:00.
        {at("2025-03-10T00:00:00-04:00"), "en_US", "Mon, Mar 10"},
        {at("2025-03-10T00:00:00-04:00"), "de_DE", "Mo., 10. M\u00e4rz"},
        {at("2025-03-07T00:00:00-05:00"), "en_US", "Fri, Mar 7"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CalendarDay::titleFor(c.day, today, newYork, text::Locale(c.locale)), c.title)
            << c.locale;
    }
}

TEST(CalendarComingUp, FollowsTheConnectionAndTheFreshnessOfTheCache) {
    using S = CalendarConnectionState;
    using C = CalendarComingUp;
    const std::vector<CalendarDay> days{
        {.start = Date(1), .title = "Today", .isToday = true, .events = {}}};
    const CalendarSchedule fresh(days, Date(100), true);
    const CalendarSchedule freshEmpty({}, Date(100), true);
    const CalendarSchedule stale({}, Date(100), false);
    const CalendarSchedule neverFetched({}, std::nullopt, false);
    struct Case {
        S state;
        const CalendarSchedule& schedule;
        C expected;
    };
    const Case cases[] = {
        {S::connected("me@x.org", Date(100)), fresh, C::Schedule{days}},
        {S::connected("me@x.org", Date(100)), freshEmpty, C::Schedule{{}}},
        {S::connected("me@x.org", Date(100)), stale, C::Hidden{}},
        {S::temporarilyUnavailable("me@x.org", Date(50), "Offline"), fresh, C::Schedule{days}},
        {S::temporarilyUnavailable("me@x.org", Date(50), "Offline"), stale,
         C::CouldNotUpdate{Date(50)}},
        {S::temporarilyUnavailable("me@x.org", std::nullopt, "Offline"), stale,
         C::CouldNotUpdate{Date(100)}},
        {S::temporarilyUnavailable("me@x.org", std::nullopt, "Offline"), neverFetched,
         C::CouldNotUpdate{std::nullopt}},
        {S::reauthenticationRequired("me@x.org"), fresh, C::SignInRequired{}},
        {S::reauthenticationRequired(std::nullopt), stale, C::SignInRequired{}},
        {S::unavailable("No configuration"), fresh, C::Hidden{}},
        {S::connectionFailed("Refused"), fresh, C::Hidden{}},
        {S::disconnected(), fresh, C::Hidden{}},
        {S::connecting(), fresh, C::Hidden{}},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(C(cases[i].state, cases[i].schedule), cases[i].expected) << "case " << i;
    }
    EXPECT_NE(C(C::CouldNotUpdate{Date(1)}), C(C::CouldNotUpdate{std::nullopt}));
    EXPECT_NE(C(C::Schedule{{}}), C(C::Hidden{}));
}

} // namespace
} // namespace vell
