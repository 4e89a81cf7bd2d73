#include "VellCore/Calendar/Calendar.hpp"

#include "VellCore/Text/ICULocale.hpp"
#include "VellCore/Text/UTF8.hpp"

#include <cmath>
#include <map>
#include <mutex>
#include <stdexcept>
#include <unicode/calendar.h>
#include <unicode/dtptngen.h>
#include <unicode/listformatter.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>
#include <utility>
#include <vector>

namespace vell {

namespace {

constexpr double millisecondsPerSecond = 1000.0;

// ICU fails only when its data or memory is missing, which no caller can mend.
void throwIfFailed(UErrorCode status, const char* operation) {
    if (U_FAILURE(status)) {
        throw std::runtime_error(std::string(operation) + " failed: " + u_errorName(status));
    }
}

icu::UnicodeString unicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

double toICU(Date date) {
    return date.timeIntervalSince1970() * millisecondsPerSecond;
}

Date fromICU(UDate milliseconds) {
    return Date::fromUnixTime(milliseconds / millisecondsPerSecond);
}

// The locale's pattern for a skeleton. Pattern generators are slow to build, so patterns are
// kept per (locale, skeleton); the number of both is small in one process.
icu::UnicodeString bestPattern(const icu::Locale& locale, std::string_view skeleton) {
    static std::mutex mutex;
    static std::map<std::pair<std::string, std::string>, icu::UnicodeString> patterns;
    std::pair<std::string, std::string> key(locale.getName(), std::string(skeleton));
    std::lock_guard guard(mutex);
    if (const auto found = patterns.find(key); found != patterns.end()) {
        return found->second;
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    throwIfFailed(status, "DateTimePatternGenerator::createInstance");
    icu::UnicodeString pattern = generator->getBestPattern(unicode(skeleton), status);
    throwIfFailed(status, "DateTimePatternGenerator::getBestPattern");
    patterns.emplace(std::move(key), pattern);
    return pattern;
}

} // namespace

struct Calendar::Implementation {
    std::string timeZoneIdentifier;
    std::string identifier;
    // Never used directly (ICU calendars keep state): each operation works on a clone.
    std::unique_ptr<const icu::Calendar> prototype;

    std::unique_ptr<icu::Calendar> makeCalendar() const {
        return std::unique_ptr<icu::Calendar>(prototype->clone());
    }
};

std::optional<Calendar> Calendar::inTimeZone(std::string_view timeZoneIdentifier,
                                             std::string_view calendarIdentifier) {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(unicode(timeZoneIdentifier)));
    if (!zone || *zone == icu::TimeZone::getUnknown()) {
        return std::nullopt;
    }
    const std::string localeName = "@calendar=" + std::string(calendarIdentifier);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(
        zone.release(), icu::Locale::createFromName(localeName.c_str()), status));
    if (U_FAILURE(status) || !calendar ||
        std::string_view(calendar->getType()) != calendarIdentifier) {
        return std::nullopt;
    }
    calendar->setLenient(true);
    // Midnight skipped by a shift: the first instant after it. Midnight repeated: the first.
    calendar->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    calendar->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);

    auto implementation = std::make_shared<Implementation>();
    implementation->timeZoneIdentifier = std::string(timeZoneIdentifier);
    implementation->identifier = std::string(calendarIdentifier);
    implementation->prototype = std::move(calendar);
    return Calendar(std::move(implementation));
}

Calendar Calendar::current() {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::detectHostTimeZone());
    icu::UnicodeString id;
    if (zone) {
        zone->getID(id);
    }
    if (auto calendar = inTimeZone(utf8(id))) {
        return *calendar;
    }
    return *inTimeZone("UTC");
}

const std::string& Calendar::timeZoneIdentifier() const {
    return implementation_->timeZoneIdentifier;
}

const std::string& Calendar::identifier() const {
    return implementation_->identifier;
}

Date Calendar::startOfDay(Date date) const {
    if (!std::isfinite(date.timeIntervalSinceReferenceDate())) {
        return date;
    }
    auto calendar = implementation_->makeCalendar();
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(toICU(date), status);
    calendar->set(UCAL_HOUR_OF_DAY, 0);
    calendar->set(UCAL_MINUTE, 0);
    calendar->set(UCAL_SECOND, 0);
    calendar->set(UCAL_MILLISECOND, 0);
    const UDate start = calendar->getTime(status);
    if (U_FAILURE(status)) {
        return date;
    }
    return fromICU(start);
}

std::optional<Date> Calendar::addingDays(std::int64_t days, Date date) const {
    if (!std::isfinite(date.timeIntervalSinceReferenceDate()) || days < INT32_MIN ||
        days > INT32_MAX) {
        return std::nullopt;
    }
    auto calendar = implementation_->makeCalendar();
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(toICU(date), status);
    calendar->add(UCAL_DATE, static_cast<int32_t>(days), status);
    const UDate moved = calendar->getTime(status);
    if (U_FAILURE(status) || !std::isfinite(moved)) {
        return std::nullopt;
    }
    return fromICU(moved);
}

std::string Calendar::format(Date date, std::string_view skeleton,
                             const text::Locale& locale) const {
    // The locale's names and patterns for this calendar system (eras, month names).
    icu::Locale icu = text::icuLocale(locale);
    UErrorCode status = U_ZERO_ERROR;
    icu.setKeywordValue("calendar", implementation_->identifier.c_str(), status);
    throwIfFailed(status, "Locale::setKeywordValue");
    icu::SimpleDateFormat formatter(bestPattern(icu, skeleton), icu, status);
    throwIfFailed(status, "SimpleDateFormat");
    formatter.adoptCalendar(implementation_->makeCalendar().release());
    icu::UnicodeString text;
    formatter.format(toICU(date), text);
    return utf8(text);
}

std::string formatConjunctionList(const std::vector<std::string>& items,
                                  const text::Locale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::ListFormatter> formatter(icu::ListFormatter::createInstance(
        text::icuLocale(locale), ULISTFMT_TYPE_AND, ULISTFMT_WIDTH_WIDE, status));
    throwIfFailed(status, "ListFormatter::createInstance");
    std::vector<icu::UnicodeString> pieces;
    pieces.reserve(items.size());
    for (const auto& item : items) {
        pieces.push_back(unicode(item));
    }
    icu::UnicodeString text;
    formatter->format(pieces.data(), static_cast<int32_t>(pieces.size()), text, status);
    throwIfFailed(status, "ListFormatter::format");
    return utf8(text);
}

} // namespace vell
