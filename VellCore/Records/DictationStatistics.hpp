#pragma once

// Totals of dictation per calendar day, as the history store reports them, and the figures of
// the latest dictation. Computed again whenever the history changes; never persisted.
// Plain values.

#include "VellCore/Foundation/Date.hpp"

#include <cstdint>
#include <vector>

namespace vell {

struct DictationDayStatistics {
    // The start of the calendar day (midnight in the calendar that grouped the records).
    Date day;
    std::int64_t wordCount = 0;
    // Number of dictations that day.
    std::int64_t sessionCount = 0;
    // Seconds of dictated audio that day.
    double audioDuration = 0;

    friend bool operator==(const DictationDayStatistics&, const DictationDayStatistics&) = default;
};

struct DictationStatistics {
    // One entry per day with at least one dictation, earliest first.
    std::vector<DictationDayStatistics> days;

    friend bool operator==(const DictationStatistics&, const DictationStatistics&) = default;
};

// How long the latest dictation lasted and how long it took to process, in seconds.
struct DictationPerformanceSample {
    double audioDuration = 0;
    double processingDuration = 0;

    friend bool operator==(const DictationPerformanceSample&,
                           const DictationPerformanceSample&) = default;
};

} // namespace vell
