#include "VellCore/Dictation/VoiceActivityResult.hpp"

#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Records/RawValueTable.hpp"
#include "VellCore/Records/RecordHashing.hpp"

namespace vell {
namespace {
constexpr std::pair<VoiceActivityBoundary, std::string_view> boundaryNames[] = {
    {VoiceActivityBoundary::speechStarted, "speechStarted"},
    {VoiceActivityBoundary::speechEnded, "speechEnded"},
};
} // namespace

void encode(JSONEncoder& encoder, const VoiceActivityResult& result) {
    encoder.field("containsSpeech", result.containsSpeech);
    encoder.field("voicedFraction", result.voicedFraction);
    encoder.field("peakLevel", result.peakLevel);
}

void decode(const JSONDecoder& decoder, VoiceActivityResult& result) {
    decoder.field("containsSpeech", result.containsSpeech);
    decoder.field("voicedFraction", result.voicedFraction);
    decoder.field("peakLevel", result.peakLevel);
}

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

std::size_t std::hash<vell::VoiceActivityResult>::operator()(
    const vell::VoiceActivityResult& result) const noexcept {
    return vell::records_detail::ValueHasher()
        .value(result.containsSpeech)
        .real(result.voicedFraction)
        .real(static_cast<double>(result.peakLevel))
        .result();
}
