#include "VellCore/Meeting/MeetingTranscriptionStatus.hpp"

#include "VellCore/JSON/JSON.hpp"

#include <utility>

namespace vell {
namespace {

constexpr std::pair<MeetingTranscriptionStatus, std::string_view> names[] = {
    {MeetingTranscriptionStatus::live, "live"},
    {MeetingTranscriptionStatus::finishing, "finishing"},
    {MeetingTranscriptionStatus::complete, "complete"},
    {MeetingTranscriptionStatus::incomplete, "incomplete"},
};

} // namespace

std::string_view rawValue(MeetingTranscriptionStatus value) noexcept {
    for (const auto& [candidate, text] : names) {
        if (candidate == value) {
            return text;
        }
    }
    return {};
}

template <>
std::optional<MeetingTranscriptionStatus>
fromRawValue<MeetingTranscriptionStatus>(std::string_view text) {
    for (const auto& [candidate, name] : names) {
        if (name == text) {
            return candidate;
        }
    }
    return std::nullopt;
}

void encode(JSONEncoder& encoder, MeetingTranscriptionStatus value) {
    encoder.rawValue(value, names);
}

void decode(const JSONDecoder& decoder, MeetingTranscriptionStatus& value) {
    decoder.rawValue(value, names);
}

} // namespace vell
