#include "VellCore/Foundation/Date.hpp"

#include <cmath>
#include <gtest/gtest.h>

namespace vell {
namespace {

constexpr double may1st2024At10 = 736250400.0; // 2024-05-01T10:00:00Z

TEST(Date, ConvertsToAndFromUnixTime) {
    EXPECT_EQ(Date::fromUnixTime(978307200).timeIntervalSinceReferenceDate(), 0.0);
    EXPECT_EQ(Date(0).timeIntervalSince1970(), 978307200.0);
    EXPECT_EQ(Date::fromUnixTime(0).timeIntervalSinceReferenceDate(), -978307200.0);
    const Date date(may1st2024At10 + 0.5);
    EXPECT_EQ(Date::fromUnixTime(date.timeIntervalSince1970()), date);
}

TEST(Date, ArithmeticAndComparison) {
    const Date a(100);
    const Date b = a + 2.5;
    EXPECT_EQ(b.timeIntervalSinceReferenceDate(), 102.5);
    EXPECT_EQ(b - a, 2.5);
    EXPECT_EQ(b - 2.5, a);
    EXPECT_EQ(b.timeIntervalSince(a), 2.5);
    EXPECT_LT(a, b);
    EXPECT_GT(b, a);
    EXPECT_EQ(Date(0.0), Date(-0.0));
    EXPECT_EQ(std::hash<Date>{}(Date(0.0)), std::hash<Date>{}(Date(-0.0)));
}

TEST(Date, ParsesTheAcceptedISO8601Forms) {
    const struct {
        const char* text;
        double expected;
    } cases[] = {
        {"2024-05-01T10:00:00Z", may1st2024At10},
        {"2024-05-01T10:00:00.250Z", may1st2024At10 + 0.25},
        {"2024-05-01T10:00:00.5Z", may1st2024At10 + 0.5},
        {"2024-05-01T12:00:00+02:00", may1st2024At10},
        {"2024-05-01T12:00:00+0200", may1st2024At10},
        {"2024-05-01T06:30:00-03:30", may1st2024At10},
        {"2024-05-01T06:30:00.250-0330", may1st2024At10 + 0.25},
        {"2001-01-01T00:00:00Z", 0.0},
        {"2000-12-31T23:59:59Z", -1.0},
        {"1970-01-01T00:00:00Z", -978307200.0},
        {"2024-02-29T23:59:59Z", 730943999.0},
    };
    for (const auto& c : cases) {
        const auto date = Date::parseISO8601(c.text);
        ASSERT_TRUE(date) << c.text;
        EXPECT_DOUBLE_EQ(date->timeIntervalSinceReferenceDate(), c.expected) << c.text;
    }
}

TEST(Date, EachSingleAttemptRequiresOrForbidsTheFraction) {
    EXPECT_TRUE(Date::parseISO8601("2024-05-01T10:00:00.250Z", true));
    EXPECT_FALSE(Date::parseISO8601("2024-05-01T10:00:00.250Z", false));
    EXPECT_TRUE(Date::parseISO8601("2024-05-01T10:00:00Z", false));
    EXPECT_FALSE(Date::parseISO8601("2024-05-01T10:00:00Z", true));
}

TEST(Date, RefusesOtherForms) {
    for (const char* text : {
             "2024-05-01 10:00:00",       // space instead of T
             "2024-05-01 10:00:00Z",      // space instead of T, with zone
             "2024-05-01T10:00:00",       // no zone
             "2024-05-01",                // date only
             "20240501T100000Z",          // basic format
             "2024-05-01T10:00Z",         // no seconds
             "2024-05-01T10:00:00.Z",     // empty fraction
             "2024-05-01t10:00:00Z",      // lower-case t
             "2024-05-01T10:00:00z",      // lower-case z
             "2024-05-01T10:00:00+2",     // short offset
             "2024-05-01T10:00:00Z junk", // trailing text
             "2024-13-01T10:00:00Z",      // month 13
             "2023-02-29T10:00:00Z",      // not a leap year
             "2024-04-31T10:00:00Z",      // April has 30 days
             "2024-05-01T24:00:00Z",      // hour 24
             "2024-05-01T10:60:00Z",      // minute 60
             "2024-05-01T10:00:60Z",      // second 60
             "2024-05-01T10:00:00+24:00", // offset hours
             "",
         }) {
        EXPECT_FALSE(Date::parseISO8601(text)) << text;
    }
}

TEST(Date, FormatsISO8601InUTC) {
    EXPECT_EQ(Date(may1st2024At10).iso8601String(), "2024-05-01T10:00:00Z");
    EXPECT_EQ(Date(may1st2024At10 + 0.999).iso8601String(), "2024-05-01T10:00:00Z");
    EXPECT_EQ(Date(may1st2024At10 + 0.25).iso8601String(true), "2024-05-01T10:00:00.250Z");
    EXPECT_EQ(Date(-1).iso8601String(), "2000-12-31T23:59:59Z");
    EXPECT_EQ(Date(-0.5).iso8601String(true), "2000-12-31T23:59:59.500Z");
    EXPECT_EQ(Date(762772502).iso8601String(), "2025-03-04T09:15:02Z");
    EXPECT_EQ(Date::parseISO8601("0001-01-01T00:00:00Z")->iso8601String(), "0001-01-01T00:00:00Z");
    EXPECT_EQ(Date::parseISO8601("9999-12-31T23:59:59.999Z")->iso8601String(true),
              "9999-12-31T23:59:59.999Z");
    EXPECT_EQ(Date(1e300).iso8601String(), "");
    EXPECT_EQ(Date(NAN).iso8601String(), "");
    const Date leapDay(730943999);
    EXPECT_EQ(Date::parseISO8601(leapDay.iso8601String()), leapDay);
}

} // namespace
} // namespace vell
