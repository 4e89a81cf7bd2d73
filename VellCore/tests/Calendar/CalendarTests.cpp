#include "VellCore/Calendar/Calendar.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

Date at(const char* iso) {
    const auto date = Date::parseISO8601(iso);
    EXPECT_TRUE(date) << iso;
    return date.value_or(Date());
}

Calendar zone(const char* identifier) {
    const auto calendar = Calendar::inTimeZone(identifier);
    EXPECT_TRUE(calendar) << identifier;
    return calendar.value_or(*Calendar::inTimeZone("UTC"));
}

TEST(Calendar, StartOfDayIsTheFirstInstantOfTheLocalDay) {
    struct Case {
        const char* zone;
        const char* instant;
        const char* start;
    };
    const Case cases[] = {
        {"UTC", "2025-01-15T09:30:00Z", "2025-01-15T00:00:00Z"},
        {"UTC", "2025-01-15T00:00:00Z", "2025-01-15T00:00:00Z"},
        {"UTC", "2025-01-15T23:59:59.5Z", "2025-01-15T00:00:00Z"},
        {"America/New_York", "2025-01-15T03:00:00Z", "2025-01-14T05:00:00Z"},
        {"Asia/Kolkata", "2025-01-15T20:00:00Z", "2025-01-15T18:30:00Z"},
        // The day the clocks go forward at 02:00 still starts at midnight (a 23-hour day).
        {"Europe/Berlin", "2025-03-30T12:00:00Z", "2025-03-29T23:00:00Z"},
        // Clocks went from 00:00 to 01:00 here: the day starts at 01:00 local time.
        {"America/Sao_Paulo", "2018-11-04T12:00:00Z", "2018-11-04T03:00:00Z"},
        {"Pacific/Chatham", "2025-06-01T00:00:00Z", "2025-05-31T11:15:00Z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zone(c.zone).startOfDay(at(c.instant)), at(c.start))
            << c.zone << " " << c.instant;
    }
}

TEST(Calendar, AddingDaysCountsCalendarDaysNotMultiplesOf86400Seconds) {
    struct Case {
        const char* zone;
        const char* instant;
        std::int64_t days;
        const char* result;
    };
    const Case cases[] = {
        {"UTC", "2025-01-31T00:00:00Z", 1, "2025-02-01T00:00:00Z"},
        {"UTC", "2024-03-01T00:00:00Z", -1, "2024-02-29T00:00:00Z"},
        {"Europe/Berlin", "2025-03-29T23:00:00Z", 1, "2025-03-30T22:00:00Z"},
        {"Europe/Berlin", "2025-10-25T22:00:00Z", 1, "2025-10-26T23:00:00Z"},
        {"America/Sao_Paulo", "2018-11-03T03:00:00Z", 1, "2018-11-04T03:00:00Z"},
        {"America/New_York", "2025-01-14T05:00:00Z", -6, "2025-01-08T05:00:00Z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zone(c.zone).addingDays(c.days, at(c.instant)), at(c.result))
            << c.zone << " " << c.instant << " " << c.days;
    }
    EXPECT_EQ(zone("UTC").addingDays(1, Date(std::numeric_limits<double>::infinity())),
              std::nullopt);
}

TEST(Calendar, UnknownZonesAndCalendarSystemsGiveNothing) {
    EXPECT_FALSE(Calendar::inTimeZone("Mars/Olympus_Mons"));
    EXPECT_FALSE(Calendar::inTimeZone(""));
    EXPECT_FALSE(Calendar::inTimeZone("UTC", "lunar-ish"));
    ASSERT_TRUE(Calendar::inTimeZone("Europe/Berlin", "gregorian"));
    EXPECT_EQ(Calendar::inTimeZone("Europe/Berlin")->timeZoneIdentifier(), "Europe/Berlin");
}

TEST(Calendar, FormatsBySkeletonInTheLocaleAndTheCalendarsZone) {
    struct Case {
        const char* zone;
        const char* locale;
        const char* expected;
    };
    const Date instant = at("2025-01-15T05:00:00Z");
    const Case cases[] = {
        {"UTC", "en_US", "Wed, Jan 15"},
        {"UTC", "en-US", "Wed, Jan 15"},
        {"America/Los_Angeles", "en_US", "Tue, Jan 14"},
        {"UTC", "de_DE", "Mi., 15. Jan."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zone(c.zone).format(instant, "EEEMMMd", text::Locale(c.locale)), c.expected)
            << c.zone << " " << c.locale;
    }
    // The locale's own digits: Arabic-Indic in Egyptian Arabic, no ASCII 1 and 5.
    const auto arabic = zone("UTC").format(instant, "EEEMMMd", text::Locale("ar_EG"));
    EXPECT_EQ(arabic.find_first_of("0123456789"), std::string::npos) << arabic;
    EXPECT_NE(arabic.find("\u0661\u0665"), std::string::npos) << arabic;
}

TEST(Calendar, ConjunctionListsFollowTheLocale) {
    const text::Locale us("en_US");
    EXPECT_EQ(formatConjunctionList({}, us), "");
    EXPECT_EQ(formatConjunctionList({"Ann"}, us), "Ann");
    EXPECT_EQ(formatConjunctionList({"Ann", "Bob"}, us), "Ann and Bob");
    EXPECT_EQ(formatConjunctionList({"Ann", "Bob", "Cy"}, us), "Ann, Bob, and Cy");
    EXPECT_EQ(formatConjunctionList({"Ann", "Bob", "Cy"}, text::Locale("de_DE")),
              "Ann, Bob und Cy");
}

} // namespace
} // namespace vell
