#include "VellCore/Meeting/MeetingTimingStatus.hpp"

#include "VellCore/JSON/JSON.hpp"

#include <utility>

namespace vell {
namespace {

constexpr std::pair<MeetingTimingStatus, std::string_view> names[] = {
    {MeetingTimingStatus::complete, "complete"},
    {MeetingTimingStatus::approximate, "approximate"},
    {MeetingTimingStatus::refining, "refining"},
    {MeetingTimingStatus::incomplete, "incomplete"},
};

} // namespace

std::string_view rawValue(MeetingTimingStatus value) noexcept {
    for (const auto& [candidate, text] : names) {
        if (candidate == value) {
            return text;
        }
    }
    return {};
}

template <>
std::optional<MeetingTimingStatus> fromRawValue<MeetingTimingStatus>(std::string_view text) {
    for (const auto& [candidate, name] : names) {
        if (name == text) {
            return candidate;
        }
    }
    return std::nullopt;
}

void encode(JSONEncoder& encoder, MeetingTimingStatus value) {
    encoder.rawValue(value, names);
}

void decode(const JSONDecoder& decoder, MeetingTimingStatus& value) {
    decoder.rawValue(value, names);
}

} // namespace vell
