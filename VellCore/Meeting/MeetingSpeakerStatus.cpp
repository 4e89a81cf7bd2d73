#include "VellCore/Meeting/MeetingSpeakerStatus.hpp"

#include "VellCore/JSON/JSON.hpp"

#include <utility>

namespace vell {
namespace {

constexpr std::pair<MeetingSpeakerStatus, std::string_view> names[] = {
    {MeetingSpeakerStatus::off, "off"},
    {MeetingSpeakerStatus::listening, "listening"},
    {MeetingSpeakerStatus::pending, "pending"},
    {MeetingSpeakerStatus::identifying, "identifying"},
    {MeetingSpeakerStatus::complete, "complete"},
    {MeetingSpeakerStatus::interrupted, "interrupted"},
    {MeetingSpeakerStatus::failed, "failed"},
};

} // namespace

std::string_view rawValue(MeetingSpeakerStatus value) noexcept {
    for (const auto& [candidate, text] : names) {
        if (candidate == value) {
            return text;
        }
    }
    return {};
}

template <>
std::optional<MeetingSpeakerStatus> fromRawValue<MeetingSpeakerStatus>(std::string_view text) {
    for (const auto& [candidate, name] : names) {
        if (name == text) {
            return candidate;
        }
    }
    return std::nullopt;
}

void encode(JSONEncoder& encoder, MeetingSpeakerStatus value) {
    encoder.rawValue(value, names);
}

void decode(const JSONDecoder& decoder, MeetingSpeakerStatus& value) {
    decoder.rawValue(value, names);
}

} // namespace vell
