#include "VellCore/Calendar/CalendarRefreshSchedule.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

const Calendar newYork = *Calendar::inTimeZone("America/New_York");

Date at(const char* iso) {
    const auto date = Date::parseISO8601(iso);
    EXPECT_TRUE(date) << iso;
    return date.value_or(Date());
}

Date local(const char* time) { // a time on 2025-01-13 in New York
    return at((std::string("2025-01-13T") + time + "-05:00").c_str());
}

TEST(CalendarRefreshSchedule, NextFetchAfterSuccessCountsFromTheLastSync) {
    const CalendarRefreshSchedule fresh;
    EXPECT_EQ(fresh.nextFetch(local("10:00:00"), local("10:02:00")), local("10:05:00"));
    EXPECT_TRUE(fresh.fetches(std::nullopt, local("10:00:00"), local("10:05:00")));
    EXPECT_FALSE(fresh.fetches(std::nullopt, local("10:00:00"), local("10:04:59")));
    // Never fetched, or fetched "in the future": now, and the timer fetches at once.
    for (const auto synced : {std::optional<Date>(), std::optional<Date>(local("10:03:00"))}) {
        EXPECT_EQ(fresh.nextFetch(synced, local("10:02:00")), local("10:02:00"));
        EXPECT_TRUE(fresh.fetches(std::nullopt, synced, local("10:02:00")));
    }
    // Overdue fetches lie in the past.
    EXPECT_EQ(fresh.nextFetch(local("09:00:00"), local("10:00:00")), local("09:05:00"));
}

TEST(CalendarRefreshSchedule, FailuresBackOffAndASuccessResets) {
    const Date t = local("10:00:00");
    const double expected[] = {15, 60, 180, 300, 300, 300};
    CalendarRefreshSchedule schedule;
    for (std::size_t failures = 1; failures <= std::size(expected); ++failures) {
        schedule.recordFailure(t);
        EXPECT_EQ(schedule.consecutiveFailures, static_cast<std::int64_t>(failures));
        // The back-off counts from the attempt, whatever the cache says.
        EXPECT_EQ(schedule.nextFetch(t - 3600, t + 1), t + expected[failures - 1]) << failures;
        EXPECT_EQ(schedule.fetches(std::nullopt, t - 3600, t + expected[failures - 1] - 1), false);
        EXPECT_EQ(schedule.fetches(std::nullopt, t - 3600, t + expected[failures - 1]), true);
    }
    schedule.recordSuccess(t + 400);
    EXPECT_EQ(schedule,
              (CalendarRefreshSchedule{.consecutiveFailures = 0, .lastAttemptAt = t + 400}));
    EXPECT_EQ(schedule.nextFetch(t + 390, t + 400), t + 690);
    EXPECT_NE(schedule, CalendarRefreshSchedule());
}

TEST(CalendarRefreshSchedule, TriggersDecideWhetherToFetch) {
    using T = CalendarRefreshTrigger;
    const Date synced = local("10:00:00");
    CalendarRefreshSchedule failedOnce;
    failedOnce.recordFailure(synced + 30);
    struct Case {
        std::optional<T> trigger;
        const CalendarRefreshSchedule& schedule;
        std::optional<Date> lastSynced;
        double age;
        bool fetches;
    };
    const CalendarRefreshSchedule fresh;
    const Case cases[] = {
        {T::activation, fresh, synced, 59, false},
        {T::activation, fresh, synced, 60, true},
        {T::activation, failedOnce, synced, 59, true},
        {T::activation, fresh, std::nullopt, 1, true},
        {T::activation, fresh, synced, -1, true},
        {T::launch, fresh, synced, 1, true},
        {T::connect, fresh, synced, 1, true},
        {T::wake, fresh, synced, 1, true},
        {T::retry, fresh, synced, 1, true},
        {std::nullopt, fresh, synced, 1, false},
        {std::nullopt, fresh, synced, 300, true},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(c.schedule.fetches(c.trigger, c.lastSynced, synced + c.age), c.fetches)
            << "case " << i;
    }
}

TEST(CalendarRefreshSchedule, NextBoundaryIsTheEarliestChangeAhead) {
    const auto meeting = CalendarEventSnapshot{.accountID = "a",
                                               .calendarID = "c",
                                               .eventID = "e",
                                               .title = "Call",
                                               .startAt = local("11:00:00"),
                                               .endAt = local("12:00:00")};
    const auto cache = [](std::optional<Date> synced, std::vector<CalendarEventSnapshot> events) {
        return CalendarEventCache{
            .accountID = "a", .syncedAt = synced, .events = std::move(events)};
    };
    struct Case {
        const char* name;
        CalendarEventCache cache;
        Date now;
        std::optional<Date> boundary;
        double maximumCacheAge = 900;
    };
    const Case cases[] = {
        {"never fetched", cache(std::nullopt, {meeting}), local("10:40:00"), std::nullopt},
        {"the cache goes stale first", cache(local("10:00:00"), {}), local("10:05:00"),
         local("10:15:00")},
        {"the join window opens", cache(local("10:39:00"), {meeting}), local("10:40:00"),
         local("10:50:00")},
        {"the event starts", cache(local("10:54:00"), {meeting}), local("10:55:00"),
         local("11:00:00")},
        {"the event ends before a later expiry", cache(local("11:29:00"), {meeting}),
         local("11:30:00"), local("12:00:00"), 3600},
        {"the cache expires before the event ends", cache(local("11:29:00"), {meeting}),
         local("11:30:00"), local("11:44:00")},
        {"a candidate equal to now is passed over", cache(local("10:49:00"), {meeting}),
         local("10:50:00"), local("11:00:00")},
        {"the day turns", cache(local("23:55:00"), {}), local("23:50:00"),
         at("2025-01-14T00:00:00-05:00")},
        {"past and future events alike", cache(local("23:58:00"), {meeting}), local("23:59:00"),
         at("2025-01-14T00:00:00-05:00")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CalendarRefreshSchedule::nextBoundary(c.cache, c.now, newYork, c.maximumCacheAge),
                  c.boundary)
            << c.name;
    }
}

} // namespace
} // namespace vell
