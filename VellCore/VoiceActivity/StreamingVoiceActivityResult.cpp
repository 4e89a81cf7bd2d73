#include "VellCore/VoiceActivity/StreamingVoiceActivityResult.hpp"

#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Records/RawValueTable.hpp"

namespace vell {
namespace {
constexpr std::pair<VoiceActivityBoundary, std::string_view> boundaryNames[] = {
    {VoiceActivityBoundary::speechStarted, "speechStarted"},
    {VoiceActivityBoundary::speechEnded, "speechEnded"},
};
} // namespace

std::string_view rawValue(VoiceActivityBoundary boundary) {
    return records_detail::rawValueIn(boundaryNames, boundary);
}

template <>
std::optional<VoiceActivityBoundary> fromRawValue<VoiceActivityBoundary>(std::string_view text) {
    return records_detail::valueIn(boundaryNames, text);
}

void encode(JSONEncoder& encoder, VoiceActivityBoundary boundary) {
    encoder.rawValue(boundary, boundaryNames);
}

void decode(const JSONDecoder& decoder, VoiceActivityBoundary& boundary) {
    decoder.rawValue(boundary, boundaryNames);
}

} // namespace vell
