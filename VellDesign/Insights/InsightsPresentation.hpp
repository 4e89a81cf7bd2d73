#pragma once
// The insights row's rules: the figures, each bar's plotted height and paint, and the metrics of
// the two looks. Pure; main thread.

#include "VellDesign/Theme/Theme.hpp"

#include "VellCore/Foundation/Date.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vell {
class DictationDashboardMetrics;
struct DictationDayActivity;
} // namespace vell

namespace vell::design {

struct InsightsMetrics {
    double verticalPadding, figureSpacing, numberLabelSpacing, chartHeight, barRadius;
    std::vector<double> numberSizes; // regular, smaller, smallest
    bool captionTrailing;
};
InsightsMetrics insightsMetrics(AppTheme theme);

// max(1, words, ceil(chartMaximum × 0.08)): an empty day still shows a stub.
std::int64_t insightsBarHeightValue(std::int64_t words, std::int64_t chartMaximum);

// A bar's paint: one colour, or a top-to-bottom gradient (today with words, orb look).
struct BarPaint {
    Color color;
    std::optional<Color> gradientBottom;
};
BarPaint insightsBarPaint(const DictationDayActivity& day, const DesignEnvironment& environment);

struct InsightsFigure {
    std::string label;
    std::int64_t value;
};
std::vector<InsightsFigure> insightsFigures(const DictationDashboardMetrics& metrics);

// A day of the chart as accessibility reads it: the full weekday, month and day of the month.
std::string insightsDayName(Date date, const std::string& locale, const std::string& timeZone);
// "%lld words" with the day's own count (not the plotted stub).
std::string insightsDayValue(std::int64_t words);

} // namespace vell::design
