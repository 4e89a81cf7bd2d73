#include "VellCore/Dictation/VoiceActivityResult.hpp"

#include "VellCore/Foundation/RecordValues.hpp"
#include "VellCore/JSON/JSON.hpp"

namespace vell {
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

} // namespace vell

std::size_t std::hash<vell::VoiceActivityResult>::operator()(
    const vell::VoiceActivityResult& result) const noexcept {
    return vell::hashValues(result.containsSpeech, result.voicedFraction,
                            static_cast<double>(result.peakLevel));
}
