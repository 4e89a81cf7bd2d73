#pragma once
// The texts list rows show for dates, times and lengths, formatted for a locale and time zone the
// caller passes (the app passes the user's). Pure; any thread.

#include "VellCore/Foundation/Date.hpp"

#include <optional>
#include <string>

namespace vell::design {

struct TextLocale {
    std::string locale = "en_US";
    std::string timeZone = "UTC";
    static TextLocale current();
};

// Abbreviated date and short time: "Dec 17, 2026, 9:41 PM".
std::string abbreviatedDateTime(Date date, const TextLocale& locale);
// Hour and minute only: "9:41 PM".
std::string hourMinute(Date date, const TextLocale& locale);
// Abbreviated month, day and year: "Dec 17, 2026".
std::string abbreviatedDate(Date date, const TextLocale& locale);
// Whole minutes and two-digit seconds, rounded half away from zero, negatives as 0: "60:00".
// None when the length is not finite or does not fit.
std::optional<std::string> minutesSeconds(double seconds);
// A decimal number with exactly one fraction digit in the locale: "12.3".
std::string oneFractionDigit(double value, const TextLocale& locale);
// An integer with the locale's digit grouping: "12,345".
std::string groupedInteger(long long value, const TextLocale& locale);

} // namespace vell::design
