#include "VellCore/Meeting/MeetingAudioTrackKind.hpp"

#include "VellCore/JSON/JSON.hpp"

#include <utility>

namespace vell {
namespace {

constexpr std::pair<MeetingAudioTrackKind, std::string_view> names[] = {
    {MeetingAudioTrackKind::system, "system"},
    {MeetingAudioTrackKind::microphone, "microphone"},
};

} // namespace

std::string_view rawValue(MeetingAudioTrackKind value) noexcept {
    for (const auto& [candidate, text] : names) {
        if (candidate == value) {
            return text;
        }
    }
    return {};
}

template <>
std::optional<MeetingAudioTrackKind> fromRawValue<MeetingAudioTrackKind>(std::string_view text) {
    for (const auto& [candidate, name] : names) {
        if (name == text) {
            return candidate;
        }
    }
    return std::nullopt;
}

void encode(JSONEncoder& encoder, MeetingAudioTrackKind value) {
    encoder.rawValue(value, names);
}

void decode(const JSONDecoder& decoder, MeetingAudioTrackKind& value) {
    decoder.rawValue(value, names);
}

} // namespace vell
