#include "VellCore/Calendar/CalendarConnectionState.hpp"
#include "VellCore/Calendar/CalendarContextSelection.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

const Date now = Date(757382400); // any instant; the rule is relative to it

CalendarEventSnapshot meeting(std::string eventID, double startOffset, double endOffset) {
    return CalendarEventSnapshot{.accountID = "me@x.org",
                                 .calendarID = "primary",
                                 .eventID = std::move(eventID),
                                 .title = "Meeting",
                                 .startAt = now + startOffset,
                                 .endAt = now + endOffset,
                                 .attendees = {}};
}

CalendarEventCache cache(std::vector<CalendarEventSnapshot> events, double syncedAgo = 60) {
    return CalendarEventCache{
        .accountID = "me@x.org", .syncedAt = now - syncedAgo, .events = std::move(events)};
}

std::optional<std::string> chosen(const CalendarEventCache& events) {
    const auto event =
        CalendarContextSelection::event(events, now, CalendarContextSelection::maximumCacheAge);
    if (!event) {
        return std::nullopt;
    }
    return event->eventID;
}

TEST(CalendarContextSelection, ChoosesTheEventGoingOnOrComingNext) {
    struct Case {
        const char* name;
        CalendarEventCache cache;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"never fetched",
         CalendarEventCache{
             .accountID = "a", .syncedAt = std::nullopt, .events = {meeting("a", -60, 60)}},
         std::nullopt},
        {"fetched 899 s ago", cache({meeting("a", -60, 60)}, 899), "a"},
        {"fetched 900 s ago", cache({meeting("a", -60, 60)}, 900), std::nullopt},
        {"fetched in the future", cache({meeting("a", -60, 60)}, -1), std::nullopt},
        {"fetched just now", cache({meeting("a", -60, 60)}, 0), "a"},
        {"ends exactly now", cache({meeting("a", -60, 0)}), std::nullopt},
        {"starts exactly now", cache({meeting("a", 0, 60)}), "a"},
        {"starts exactly a day ahead", cache({meeting("a", 86400, 90000)}), std::nullopt},
        {"starts a second inside the day", cache({meeting("a", 86399, 90000)}), "a"},
        {"going on beats about to start",
         cache({meeting("soon", 60, 3600), meeting("started", -600, 1800)}), "started"},
        {"the later start of two going on",
         cache({meeting("early", -3600, 3600), meeting("late", -600, 3600)}), "late"},
        {"same start going on: greatest key",
         cache({meeting("b", -600, 3600), meeting("c", -600, 3600), meeting("a", -600, 3600)}),
         "c"},
        {"same start coming next: smallest key",
         cache({meeting("b", 600, 3600), meeting("c", 600, 3600), meeting("a", 600, 3600)}), "a"},
        {"the soonest coming next",
         cache({meeting("later", 1200, 3600), meeting("sooner", 600, 3600)}), "sooner"},
        {"nothing in the window", cache({meeting("past", -7200, -3600)}), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(chosen(c.cache), c.expected) << c.name;
    }
}

TEST(CalendarContextSelection, KeysCompareAsTextByScalarValues) {
    // Upper case sorts before lower case and digits before both: no locale, no case folding.
    EXPECT_EQ(chosen(cache({meeting("b", 600, 900), meeting("B", 600, 900)})), "B");
    EXPECT_EQ(chosen(cache({meeting("b", -60, 900), meeting("B", -60, 900)})), "b");
    EXPECT_EQ(chosen(cache({meeting("\u00e9", 600, 900), meeting("f", 600, 900)})), "f");
}

TEST(CalendarContextSelection, EqualCandidatesReturnTheFirstInCacheOrder) {
    auto first = meeting("same", -60, 600);
    auto second = first;
    second.title = "Second copy";
    for (double start : {-60.0, 60.0}) {
        first.startAt = second.startAt = now + start;
        const auto event = CalendarContextSelection::event(cache({first, second}), now, 900);
        ASSERT_TRUE(event);
        EXPECT_EQ(*event, first);
    }
}

TEST(CalendarConnectionState, EqualWhenSameCaseAndEqualPayloads) {
    using S = CalendarConnectionState;
    const S states[] = {
        S::unavailable("No client configuration"),
        S::connectionFailed("No client configuration"),
        S::connected("me@x.org", std::nullopt),
        S::connected("me@x.org", Date(100)),
        S::connected("you@x.org", Date(100)),
        S::temporarilyUnavailable("me@x.org", Date(100), "Offline"),
        S::temporarilyUnavailable("me@x.org", Date(100), "Timed out"),
        S::temporarilyUnavailable("me@x.org", std::nullopt, "Offline"),
        S::reauthenticationRequired(std::nullopt),
        S::reauthenticationRequired("me@x.org"),
        S::disconnected(),
        S::connecting(),
    };
    for (std::size_t i = 0; i < std::size(states); ++i) {
        for (std::size_t j = 0; j < std::size(states); ++j) {
            EXPECT_EQ(states[i] == states[j], i == j) << i << " vs " << j;
        }
    }
    EXPECT_EQ(S(), S::disconnected());
    EXPECT_EQ(S::connected("me@x.org", Date(100)), S::connected("me@x.org", Date(100)));
    ASSERT_NE(S::connected("a", Date(5)).as<S::Connected>(), nullptr);
    EXPECT_EQ(S::connected("a", Date(5)).as<S::Connected>()->lastSyncedAt, Date(5));
}

} // namespace
} // namespace vell
