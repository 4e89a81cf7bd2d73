#include "VellDesign/Rows/RowTexts.hpp"

#include "VellCore/Text/Locale.hpp"

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/numfmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace vell::design {

namespace {
std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

UDate udate(Date date) {
    return date.timeIntervalSince1970() * 1000.0;
}

std::string formatWith(std::unique_ptr<icu::DateFormat> format, Date date,
                       const TextLocale& locale) {
    if (!format) {
        return {};
    }
    format->adoptTimeZone(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(locale.timeZone)));
    icu::UnicodeString out;
    format->format(udate(date), out);
    return utf8(out);
}

std::string formatSkeleton(const char* skeleton, Date date, const TextLocale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale where(locale.locale.c_str());
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(where, status));
    if (U_FAILURE(status)) {
        return {};
    }
    const icu::UnicodeString pattern = generator->getBestPattern(skeleton, status);
    auto format = std::make_unique<icu::SimpleDateFormat>(pattern, where, status);
    if (U_FAILURE(status)) {
        return {};
    }
    return formatWith(std::move(format), date, locale);
}
} // namespace

TextLocale TextLocale::current() {
    TextLocale result;
    result.locale = text::Locale::current().identifier();
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    icu::UnicodeString id;
    zone->getID(id);
    result.timeZone = utf8(id);
    return result;
}

std::string abbreviatedDateTime(Date date, const TextLocale& locale) {
    return formatWith(
        std::unique_ptr<icu::DateFormat>(icu::DateFormat::createDateTimeInstance(
            icu::DateFormat::kMedium, icu::DateFormat::kShort, icu::Locale(locale.locale.c_str()))),
        date, locale);
}

std::string hourMinute(Date date, const TextLocale& locale) {
    return formatSkeleton("jmm", date, locale);
}

std::string abbreviatedDate(Date date, const TextLocale& locale) {
    return formatSkeleton("yMMMd", date, locale);
}

std::optional<std::string> minutesSeconds(double seconds) {
    if (!std::isfinite(seconds)) {
        return std::nullopt;
    }
    const double rounded = std::round(seconds);
    if (std::abs(rounded) > 1e15) {
        return std::nullopt;
    }
    const long long whole = rounded < 0 ? 0 : static_cast<long long>(rounded);
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%lld:%02lld", whole / 60, whole % 60);
    return std::string(buffer);
}

std::string oneFractionDigit(double value, const TextLocale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> format(
        icu::NumberFormat::createInstance(icu::Locale(locale.locale.c_str()), status));
    if (U_FAILURE(status)) {
        return {};
    }
    format->setMinimumFractionDigits(1);
    format->setMaximumFractionDigits(1);
    format->setGroupingUsed(false);
    icu::UnicodeString out;
    format->format(std::isfinite(value) ? value : 0.0, out);
    return utf8(out);
}

std::string groupedInteger(long long value, const TextLocale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> format(
        icu::NumberFormat::createInstance(icu::Locale(locale.locale.c_str()), status));
    if (U_FAILURE(status)) {
        return std::to_string(value);
    }
    icu::UnicodeString out;
    format->format(static_cast<int64_t>(value), out);
    return utf8(out);
}

} // namespace vell::design
