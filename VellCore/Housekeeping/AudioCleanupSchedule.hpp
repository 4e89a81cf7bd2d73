#pragma once

// How long recorded audio is kept: the settings hold one schedule for dictation audio and one
// for meeting and note audio, each by its raw value. Equality and hash go by the raw value.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vell {

enum class AudioCleanupSchedule { sevenDays, thirtyDays, never };

// In the order the settings offer them.
inline constexpr std::array<AudioCleanupSchedule, 3> allAudioCleanupSchedules = {
    AudioCleanupSchedule::sevenDays, AudioCleanupSchedule::thirtyDays, AudioCleanupSchedule::never};

// "sevenDays", "thirtyDays", and "always" for `never` (the audio is always kept).
std::string_view rawValue(AudioCleanupSchedule schedule);
template <class E> std::optional<E> fromRawValue(std::string_view text);
template <>
std::optional<AudioCleanupSchedule> fromRawValue<AudioCleanupSchedule>(std::string_view text);
// "After 7 Days", "After 30 Days", "Never".
std::string_view title(AudioCleanupSchedule schedule);
// Seconds beyond which kept audio expires; none for `never`.
std::optional<double> maximumAge(AudioCleanupSchedule schedule);
// Most bytes of audio kept (2,000,000,000, decimal); none for `never`.
std::optional<std::int64_t> maximumBytes(AudioCleanupSchedule schedule);

} // namespace vell
