#pragma once

// How far transcription of a meeting has come.

#include "VellCore/Foundation/RawValueEnum.hpp"

#include <string_view>
#include <utility>

namespace vell {

enum class MeetingTranscriptionStatus { live, finishing, complete, incomplete };

// The raw value is the case name.
template <> struct RawValues<MeetingTranscriptionStatus> {
    static constexpr std::pair<MeetingTranscriptionStatus, std::string_view> table[] = {
        {MeetingTranscriptionStatus::live, "live"},
        {MeetingTranscriptionStatus::finishing, "finishing"},
        {MeetingTranscriptionStatus::complete, "complete"},
        {MeetingTranscriptionStatus::incomplete, "incomplete"}};
};

} // namespace vell
