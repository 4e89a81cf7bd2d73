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
template <class E> std::optional<E> fromRawValue(std::string_view text);
template <>
std::optional<TranscriptTimingPrecision>
fromRawValue<TranscriptTimingPrecision>(std::string_view text);

void encode(JSONEncoder& encoder, TranscriptTimingPrecision value);
void decode(const JSONDecoder& decoder, TranscriptTimingPrecision& value);

} // namespace vell

template <> struct std::hash<vell::TranscriptTimingPrecision> {
    std::size_t operator()(vell::TranscriptTimingPrecision value) const noexcept {
        return std::hash<std::string_view>{}(vell::rawValue(value));
    }
};
