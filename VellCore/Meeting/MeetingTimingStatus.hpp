#pragma once

// How exact the times of a meeting transcript are; computed from its sources, never stored.

#include "VellCore/Foundation/RawValueEnum.hpp"

#include <string_view>
#include <utility>

namespace vell {

enum class MeetingTimingStatus { complete, approximate, refining, incomplete };

// The raw value is the case name.
template <> struct RawValues<MeetingTimingStatus> {
    static constexpr std::pair<MeetingTimingStatus, std::string_view> table[] = {
        {MeetingTimingStatus::complete, "complete"},
        {MeetingTimingStatus::approximate, "approximate"},
        {MeetingTimingStatus::refining, "refining"},
        {MeetingTimingStatus::incomplete, "incomplete"}};
};

} // namespace vell
