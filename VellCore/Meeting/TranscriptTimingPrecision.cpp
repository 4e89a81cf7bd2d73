#include "VellCore/Meeting/TranscriptTimingPrecision.hpp"

#include "VellCore/JSON/JSON.hpp"

#include <utility>

namespace vell {
namespace {

constexpr std::pair<TranscriptTimingPrecision, std::string_view> names[] = {
    {TranscriptTimingPrecision::none, "none"},
    {TranscriptTimingPrecision::segment, "segment"},
    {TranscriptTimingPrecision::token, "token"},
};

} // namespace

std::string_view rawValue(TranscriptTimingPrecision value) noexcept {
    for (const auto& [candidate, text] : names) {
        if (candidate == value) {
            return text;
        }
    }
    return {};
}

template <>
std::optional<TranscriptTimingPrecision>
fromRawValue<TranscriptTimingPrecision>(std::string_view text) {
    for (const auto& [candidate, name] : names) {
        if (name == text) {
            return candidate;
        }
    }
    return std::nullopt;
}

void encode(JSONEncoder& encoder, TranscriptTimingPrecision value) {
    encoder.rawValue(value, names);
}

void decode(const JSONDecoder& decoder, TranscriptTimingPrecision& value) {
    decoder.rawValue(value, names);
}

} // namespace vell
