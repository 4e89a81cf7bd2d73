#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vell {

// A point in time: seconds (with fraction) since the reference date 2001-01-01 00:00:00 UTC.
// A plain value; it never reads the clock unless `now()` is called. Components that need the
// current time take a Clock instead of calling `now()`.
class Date {
public:
    // Seconds from 1970-01-01 00:00:00 UTC to the reference date.
    static constexpr double unixTimeOfReferenceDate = 978307200.0;

    constexpr Date() = default;
    constexpr explicit Date(double secondsSinceReferenceDate)
        : seconds_(secondsSinceReferenceDate) {}

    static constexpr Date fromUnixTime(double secondsSince1970) {
        return Date(secondsSince1970 - unixTimeOfReferenceDate);
    }
    // The wall clock. For production wiring only; components take a Clock.
    static Date now();

    constexpr double timeIntervalSinceReferenceDate() const { return seconds_; }
    constexpr double timeIntervalSince1970() const { return seconds_ + unixTimeOfReferenceDate; }
    constexpr double timeIntervalSince(Date other) const { return seconds_ - other.seconds_; }
    constexpr Date addingTimeInterval(double seconds) const { return Date(seconds_ + seconds); }

    friend constexpr Date operator+(Date date, double seconds) {
        return date.addingTimeInterval(seconds);
    }
    friend constexpr Date operator-(Date date, double seconds) {
        return date.addingTimeInterval(-seconds);
    }
    friend constexpr double operator-(Date a, Date b) { return a.timeIntervalSince(b); }
    friend constexpr bool operator==(Date a, Date b) { return a.seconds_ == b.seconds_; }
    friend constexpr std::partial_ordering operator<=>(Date a, Date b) {
        return a.seconds_ <=> b.seconds_;
    }

    // One ISO 8601 parse attempt: "YYYY-MM-DDThh:mm:ss" then, when `withFractionalSeconds`,
    // a '.' and one or more digits (required), else no fraction (forbidden); then a zone:
    // "Z", "+hh:mm" or "+hhmm" (or '-'). Nothing else is accepted ("2024-05-01 10:00:00" with a
    // space fails).
    static std::optional<Date> parseISO8601(std::string_view text, bool withFractionalSeconds);
    // The lenient reading used for stored records: first with fractional seconds, then without.
    static std::optional<Date> parseISO8601(std::string_view text);

    // "2025-03-04T09:15:02Z" in UTC (seconds truncated towards the past), or with milliseconds
    // ("2025-03-04T09:15:02.250Z") when `withFractionalSeconds`. Empty for a date that is not
    // finite or outside the years 0001–9999.
    std::string iso8601String(bool withFractionalSeconds = false) const;

private:
    double seconds_ = 0.0;
};

} // namespace vell

template <> struct std::hash<vell::Date> {
    std::size_t operator()(vell::Date date) const noexcept {
        const double seconds = date.timeIntervalSinceReferenceDate();
        return std::hash<double>{}(seconds == 0.0 ? 0.0 : seconds); // -0 and +0 are equal
    }
};
