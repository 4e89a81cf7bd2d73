#pragma once

// How far speaker identification of a meeting has come.

#include "VellCore/Foundation/RawValueEnum.hpp"

#include <string_view>
#include <utility>

namespace vell {

enum class MeetingSpeakerStatus {
    off,
    listening,
    pending,
    identifying,
    complete,
    interrupted,
    failed
};

// The raw value is the case name.
template <> struct RawValues<MeetingSpeakerStatus> {
    static constexpr std::pair<MeetingSpeakerStatus, std::string_view> table[] = {
        {MeetingSpeakerStatus::off, "off"},
        {MeetingSpeakerStatus::listening, "listening"},
        {MeetingSpeakerStatus::pending, "pending"},
        {MeetingSpeakerStatus::identifying, "identifying"},
        {MeetingSpeakerStatus::complete, "complete"},
        {MeetingSpeakerStatus::interrupted, "interrupted"},
        {MeetingSpeakerStatus::failed, "failed"}};
};

} // namespace vell
