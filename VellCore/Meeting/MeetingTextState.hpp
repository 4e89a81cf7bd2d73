#pragma once

// An interim (draft) or final (committed) recognition result.

#include "VellCore/Foundation/RawValueEnum.hpp"

#include <string_view>
#include <utility>

namespace vell {

enum class MeetingTextState { draft, committed };

// The raw value is the case name.
template <> struct RawValues<MeetingTextState> {
    static constexpr std::pair<MeetingTextState, std::string_view> table[] = {
        {MeetingTextState::draft, "draft"}, {MeetingTextState::committed, "committed"}};
};

} // namespace vell
