#include "VellCore/Meeting/MeetingTextState.hpp"

#include "VellCore/JSON/JSON.hpp"

#include <utility>

namespace vell {
namespace {

constexpr std::pair<MeetingTextState, std::string_view> names[] = {
    {MeetingTextState::draft, "draft"},
    {MeetingTextState::committed, "committed"},
};

} // namespace

std::string_view rawValue(MeetingTextState value) noexcept {
    for (const auto& [candidate, text] : names) {
        if (candidate == value) {
            return text;
        }
    }
    return {};
}

template <> std::optional<MeetingTextState> fromRawValue<MeetingTextState>(std::string_view text) {
    for (const auto& [candidate, name] : names) {
        if (name == text) {
            return candidate;
        }
    }
    return std::nullopt;
}

void encode(JSONEncoder& encoder, MeetingTextState value) {
    encoder.rawValue(value, names);
}

void decode(const JSONDecoder& decoder, MeetingTextState& value) {
    decoder.rawValue(value, names);
}

} // namespace vell
