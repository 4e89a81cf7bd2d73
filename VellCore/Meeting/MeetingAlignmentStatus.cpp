#include "VellCore/Meeting/MeetingAlignmentStatus.hpp"

#include "VellCore/JSON/JSON.hpp"

#include <utility>

namespace vell {
namespace {

constexpr std::pair<MeetingAlignmentStatus, std::string_view> names[] = {
    {MeetingAlignmentStatus::pending, "pending"},
    {MeetingAlignmentStatus::complete, "complete"},
    {MeetingAlignmentStatus::unsupported, "unsupported"},
    {MeetingAlignmentStatus::unavailable, "unavailable"},
    {MeetingAlignmentStatus::failed, "failed"},
    {MeetingAlignmentStatus::interrupted, "interrupted"},
};

} // namespace

std::string_view rawValue(MeetingAlignmentStatus value) noexcept {
    for (const auto& [candidate, text] : names) {
        if (candidate == value) {
            return text;
        }
    }
    return {};
}

template <>
std::optional<MeetingAlignmentStatus> fromRawValue<MeetingAlignmentStatus>(std::string_view text) {
    for (const auto& [candidate, name] : names) {
        if (name == text) {
            return candidate;
        }
    }
    return std::nullopt;
}

void encode(JSONEncoder& encoder, MeetingAlignmentStatus value) {
    encoder.rawValue(value, names);
}

void decode(const JSONDecoder& decoder, MeetingAlignmentStatus& value) {
    decoder.rawValue(value, names);
}

} // namespace vell
