#pragma once

// An interim (draft) or final (committed) recognition result.

#include "VellCore/JSON/JSONFwd.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

namespace vell {

enum class MeetingTextState { draft, committed };

// The raw value is the case name.
std::string_view rawValue(MeetingTextState value) noexcept;
template <class E> std::optional<E> fromRawValue(std::string_view text);
template <> std::optional<MeetingTextState> fromRawValue<MeetingTextState>(std::string_view text);

void encode(JSONEncoder& encoder, MeetingTextState value);
void decode(const JSONDecoder& decoder, MeetingTextState& value);

} // namespace vell

template <> struct std::hash<vell::MeetingTextState> {
    std::size_t operator()(vell::MeetingTextState value) const noexcept {
        return std::hash<std::string_view>{}(vell::rawValue(value));
    }
};
