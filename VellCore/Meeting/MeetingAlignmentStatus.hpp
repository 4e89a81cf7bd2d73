#pragma once

// The state of the word alignment of one live segment.

#include "VellCore/Foundation/RawValueEnum.hpp"

#include <string_view>
#include <utility>

namespace vell {

enum class MeetingAlignmentStatus {
    pending,
    complete,
    unsupported,
    unavailable,
    failed,
    interrupted
};

// The raw value is the case name.
template <> struct RawValues<MeetingAlignmentStatus> {
    static constexpr std::pair<MeetingAlignmentStatus, std::string_view> table[] = {
        {MeetingAlignmentStatus::pending, "pending"},
        {MeetingAlignmentStatus::complete, "complete"},
        {MeetingAlignmentStatus::unsupported, "unsupported"},
        {MeetingAlignmentStatus::unavailable, "unavailable"},
        {MeetingAlignmentStatus::failed, "failed"},
        {MeetingAlignmentStatus::interrupted, "interrupted"}};
};

} // namespace vell
