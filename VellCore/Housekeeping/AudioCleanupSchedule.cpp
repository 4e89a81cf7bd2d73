#include "VellCore/Housekeeping/AudioCleanupSchedule.hpp"

#include "VellCore/Models/ValueHashing.hpp"

namespace vell {
namespace {
using S = AudioCleanupSchedule;
constexpr std::pair<S, std::string_view> scheduleNames[] = {
    {S::sevenDays, "sevenDays"}, {S::thirtyDays, "thirtyDays"}, {S::never, "always"}};
constexpr std::pair<S, std::string_view> scheduleTitles[] = {
    {S::sevenDays, "After 7 Days"}, {S::thirtyDays, "After 30 Days"}, {S::never, "Never"}};
constexpr double secondsPerDay = 86400;
constexpr std::int64_t limitedBytes = 2000000000;
} // namespace

std::string_view rawValue(AudioCleanupSchedule schedule) {
    return catalog_detail::rawValueIn(scheduleNames, schedule);
}
template <>
std::optional<AudioCleanupSchedule> fromRawValue<AudioCleanupSchedule>(std::string_view text) {
    return catalog_detail::valueIn(scheduleNames, text);
}
std::string_view title(AudioCleanupSchedule schedule) {
    return catalog_detail::rawValueIn(scheduleTitles, schedule);
}
std::optional<double> maximumAge(AudioCleanupSchedule schedule) {
    switch (schedule) {
    case S::sevenDays:
        return 7 * secondsPerDay;
    case S::thirtyDays:
        return 30 * secondsPerDay;
    case S::never:
        break;
    }
    return std::nullopt;
}
std::optional<std::int64_t> maximumBytes(AudioCleanupSchedule schedule) {
    if (schedule == S::never) {
        return std::nullopt;
    }
    return limitedBytes;
}

} // namespace vell
