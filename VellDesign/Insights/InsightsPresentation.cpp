#include "VellDesign/Insights/InsightsPresentation.hpp"

#include "VellCore/Records/DictationDashboardMetrics.hpp"

#include <algorithm>
#include <memory>

#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

namespace vell::design {

InsightsMetrics insightsMetrics(AppTheme theme) {
    if (theme == AppTheme::orb) {
        return {6, 32, 2, 36, 3, {34, 28, 22}, true};
    }
    return {0, 24, 4, 26, 2.5, {22, 20, 17}, false};
}

std::int64_t insightsBarHeightValue(std::int64_t words, std::int64_t chartMaximum) {
    // ceil(chartMaximum × 0.08) in integers, so 100 gives 8 and 12 gives 1.
    const std::int64_t stub = (chartMaximum * 8 + 99) / 100;
    return std::max({std::int64_t{1}, words, stub});
}

BarPaint insightsBarPaint(const DictationDayActivity& day, const DesignEnvironment& environment) {
    const bool dark = environment.scheme == ColorScheme::dark;
    if (environment.theme == AppTheme::classic) {
        const double opacity = day.words == 0 ? 0.08 : day.isToday ? 0.78 : 0.22;
        return {systemColor(SystemColor::label, environment.scheme).withAlpha(opacity), {}};
    }
    const auto& palette = ProductPalette::of(VellProduct::dictation);
    if (day.isToday && day.words > 0) {
        return {palette.c, palette.b};
    }
    double opacity;
    if (environment.contrast == Contrast::increased) {
        opacity = day.words == 0 ? 0.3 : 0.7;
    } else if (dark) {
        opacity = day.words == 0 ? 0.16 : 0.45;
    } else {
        opacity = day.words == 0 ? 0.16 : 0.4;
    }
    return {(dark ? palette.b : palette.c).withAlpha(opacity), {}};
}

std::string insightsDayName(Date date, const std::string& locale, const std::string& timeZone) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale where(locale.c_str());
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(where, status));
    if (U_FAILURE(status)) {
        return {};
    }
    const icu::UnicodeString pattern = generator->getBestPattern("EEEEMMMMd", status);
    icu::SimpleDateFormat format(pattern, where, status);
    if (U_FAILURE(status)) {
        return {};
    }
    format.adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone)));
    icu::UnicodeString out;
    format.format(date.timeIntervalSince1970() * 1000.0, out);
    std::string text;
    out.toUTF8String(text);
    return text;
}

std::string insightsDayValue(std::int64_t words) {
    return std::to_string(words) + " words";
}

std::vector<InsightsFigure> insightsFigures(const DictationDashboardMetrics& metrics) {
    return {{"Words", metrics.todayWords()},
            {"Avg. WPM", metrics.averageWPM()},
            {"Minutes", metrics.minutesSpoken()}};
}

} // namespace vell::design
