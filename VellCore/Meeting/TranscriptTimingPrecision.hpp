#pragma once

// The finest timing a transcript carries: none, whole segments, or single tokens.

#include "VellCore/Foundation/RawValueEnum.hpp"

#include <string_view>
#include <utility>

namespace vell {

enum class TranscriptTimingPrecision { none, segment, token };

// The raw value is the case name.
template <> struct RawValues<TranscriptTimingPrecision> {
    static constexpr std::pair<TranscriptTimingPrecision, std::string_view> table[] = {
        {TranscriptTimingPrecision::none, "none"},
        {TranscriptTimingPrecision::segment, "segment"},
        {TranscriptTimingPrecision::token, "token"}};
};

} // namespace vell
