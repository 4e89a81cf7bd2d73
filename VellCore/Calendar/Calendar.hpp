#pragma once

#include "VellCore/Foundation/Date.hpp"
#include "VellCore/Text/Locale.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vell {

// The calendar by which days are counted and dates are shown: a calendar system (Gregorian
// unless another is named) in one time zone. Calendar logic takes one as an argument instead of
// reading the user's settings, so that tests pin it. A plain value, cheap to copy; every
// operation is const and may be called from any thread at once.
class Calendar {
public:
    // A calendar in the time zone with the given identifier ("UTC", "Europe/Berlin") and the
    // calendar system with the given CLDR identifier ("gregorian", "japanese", ...). Nothing
    // when the time-zone database or the calendar data does not know the identifier.
    static std::optional<Calendar> inTimeZone(std::string_view timeZoneIdentifier,
                                              std::string_view calendarIdentifier = "gregorian");
    // The user's calendar: Gregorian in the host's time zone ($TZ, else /etc/localtime; UTC
    // when neither names a known zone). For the composition root; logic takes a Calendar.
    static Calendar current();

    const std::string& timeZoneIdentifier() const;
    const std::string& identifier() const;

    // The first instant of the day that holds `date` in this calendar's time zone: local
    // midnight, or the first instant after a time-zone shift that skips midnight, or the
    // earlier of two midnights when the clock turns back over it. A date that is not finite
    // comes back unchanged.
    Date startOfDay(Date date) const;

    // `date` moved by `days` calendar days (not multiples of 86400 s), keeping its wall-clock
    // time; a wall time that the target day skips moves forward to the first valid instant.
    // Nothing when the result cannot be computed (a date that is not finite, out of range).
    std::optional<Date> addingDays(std::int64_t days, Date date) const;

    // `date` in this calendar and time zone by the locale's own pattern for the CLDR skeleton
    // (for example "EEEMMMd": "Wed, Jan 15" in US English), in the locale's digits, with no
    // capitalisation context.
    std::string format(Date date, std::string_view skeleton, const text::Locale& locale) const;

    struct Implementation;

private:
    explicit Calendar(std::shared_ptr<const Implementation> implementation)
        : implementation_(std::move(implementation)) {}

    std::shared_ptr<const Implementation> implementation_;
};

// The items joined as a conjunction list of standard width by the locale's CLDR list pattern
// ("Ann, Bob, and Cy" in US English). Empty for no items.
std::string formatConjunctionList(const std::vector<std::string>& items,
                                  const text::Locale& locale);

} // namespace vell
