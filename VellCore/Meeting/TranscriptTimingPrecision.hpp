#pragma once

// The finest timing a transcript carries: none, whole segments, or single tokens.

#include "VellCore/JSON/JSONFwd.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

namespace vell {

enum class TranscriptTimingPrecision { none, segment, token };

// The raw value is the case name.
std::string_view rawValue(TranscriptTimingPrecision value) noexcept;
std::optional<TranscriptTimingPrecision>
transcriptTimingPrecisionFromRawValue(std::string_view text) noexcept;

void encode(JSONEncoder& encoder, TranscriptTimingPrecision value);
void decode(const JSONDecoder& decoder, TranscriptTimingPrecision& value);

} // namespace vell

template <> struct std::hash<vell::TranscriptTimingPrecision> {
    std::size_t operator()(vell::TranscriptTimingPrecision value) const noexcept {
        return std::hash<std::string_view>{}(vell::rawValue(value));
    }
};
