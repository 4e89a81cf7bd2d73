#include "VellCore/Foundation/Date.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <fmt/format.h>

namespace vell {
namespace {

// Days between 1970-01-01 and the given proleptic Gregorian date (month 1–12).
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

struct Civil {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

Civil civilFromDays(std::int64_t days) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned shiftedMonth = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    const unsigned month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    const std::int64_t year =
        static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
    return {year, month, day};
}

bool isLeapYear(std::int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

unsigned daysInMonth(std::int64_t year, unsigned month) {
    static constexpr unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

// Reads exactly `count` decimal digits at `position`, advancing it.
std::optional<unsigned> digits(std::string_view text, std::size_t& position, std::size_t count) {
    if (text.size() < position + count) {
        return std::nullopt;
    }
    unsigned value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = text[position + i];
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    position += count;
    return value;
}

bool expect(std::string_view text, std::size_t& position, char c) {
    if (position < text.size() && text[position] == c) {
        ++position;
        return true;
    }
    return false;
}

// The zone designator at the end: "Z", "+hh:mm" or "+hhmm"; the result is its offset east of
// UTC in seconds.
std::optional<std::int64_t> zoneOffset(std::string_view text, std::size_t position) {
    if (position >= text.size()) {
        return std::nullopt;
    }
    if (text[position] == 'Z') {
        return position + 1 == text.size() ? std::optional<std::int64_t>(0) : std::nullopt;
    }
    const char sign = text[position];
    if (sign != '+' && sign != '-') {
        return std::nullopt;
    }
    ++position;
    const auto hours = digits(text, position, 2);
    expect(text, position, ':');
    const auto minutes = digits(text, position, 2);
    if (!hours || !minutes || position != text.size() || *hours > 23 || *minutes > 59) {
        return std::nullopt;
    }
    const std::int64_t offset = *hours * 3600 + *minutes * 60;
    return sign == '+' ? offset : -offset;
}

std::int64_t floorDivide(std::int64_t a, std::int64_t b) {
    const std::int64_t quotient = a / b;
    return (a % b != 0 && a < 0) ? quotient - 1 : quotient;
}

// Years 0001 to 9999: the four-digit years of the text form.
constexpr double earliestFormattableUnixTime = -62135596800.0; // 0001-01-01T00:00:00Z
constexpr double endOfFormattableUnixTime = 253402300800.0;    // 10000-01-01T00:00:00Z

} // namespace

Date Date::now() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return fromUnixTime(static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9);
}

std::optional<Date> Date::parseISO8601(std::string_view text, bool withFractionalSeconds) {
    std::size_t p = 0;
    const auto year = digits(text, p, 4);
    const bool dateSeparators = expect(text, p, '-');
    const auto month = digits(text, p, 2);
    const bool daySeparator = expect(text, p, '-');
    const auto day = digits(text, p, 2);
    const bool timeSeparator = expect(text, p, 'T');
    const auto hour = digits(text, p, 2);
    const bool minuteSeparator = expect(text, p, ':');
    const auto minute = digits(text, p, 2);
    const bool secondSeparator = expect(text, p, ':');
    const auto second = digits(text, p, 2);
    if (!year || !month || !day || !hour || !minute || !second || !dateSeparators ||
        !daySeparator || !timeSeparator || !minuteSeparator || !secondSeparator) {
        return std::nullopt;
    }
    if (*month < 1 || *month > 12 || *day < 1 || *day > daysInMonth(*year, *month) || *hour > 23 ||
        *minute > 59 || *second > 59) {
        return std::nullopt;
    }
    double fraction = 0.0;
    if (withFractionalSeconds) {
        if (!expect(text, p, '.')) {
            return std::nullopt;
        }
        const std::size_t start = p;
        while (p < text.size() && text[p] >= '0' && text[p] <= '9') {
            ++p;
        }
        if (p == start) {
            return std::nullopt;
        }
        // "0.<digits>" read as one number gives the nearest double to the written fraction.
        const std::string decimal = "0." + std::string(text.substr(start, p - start));
        std::from_chars(decimal.data(), decimal.data() + decimal.size(), fraction);
    }
    const auto offset = zoneOffset(text, p);
    if (!offset) {
        return std::nullopt;
    }
    const std::int64_t unixSeconds = daysFromCivil(*year, *month, *day) * 86400 + *hour * 3600 +
                                     *minute * 60 + *second - *offset;
    const auto referenceSeconds = unixSeconds - static_cast<std::int64_t>(unixTimeOfReferenceDate);
    return Date(static_cast<double>(referenceSeconds) + fraction);
}

std::optional<Date> Date::parseISO8601(std::string_view text) {
    if (auto date = parseISO8601(text, true)) {
        return date;
    }
    return parseISO8601(text, false);
}

std::string Date::iso8601String(bool withFractionalSeconds) const {
    const double unix = timeIntervalSince1970();
    if (!std::isfinite(unix) || unix < earliestFormattableUnixTime ||
        unix >= endOfFormattableUnixTime) {
        return {};
    }
    const auto milliseconds = static_cast<std::int64_t>(std::floor(unix * 1000.0));
    const std::int64_t wholeSeconds = floorDivide(milliseconds, 1000);
    const std::int64_t millisecond = milliseconds - wholeSeconds * 1000;
    const std::int64_t days = floorDivide(wholeSeconds, 86400);
    const std::int64_t secondOfDay = wholeSeconds - days * 86400;
    const Civil civil = civilFromDays(days);
    std::string text =
        fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", civil.year, civil.month, civil.day,
                    secondOfDay / 3600, secondOfDay / 60 % 60, secondOfDay % 60);
    if (withFractionalSeconds) {
        text += fmt::format(".{:03}", millisecond);
    }
    text += 'Z';
    return text;
}

} // namespace vell
