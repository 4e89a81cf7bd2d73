#include "VellCore/Recognition/SpeechChunkingConfiguration.hpp"

#include "VellCore/Foundation/RecordValues.hpp"
#include "VellCore/JSON/JSON.hpp"

#include <cmath>

namespace vell {

bool SpeechChunkingConfiguration::isValid() const {
    for (double value : {minimumContentDuration, pauseConfirmationDuration, longPauseDuration,
                         boundarySearchDuration, speechPadding}) {
        if (!std::isfinite(value) || value < 0) {
            return false;
        }
    }
    return pauseConfirmationDuration > 0 && pauseConfirmationDuration <= longPauseDuration &&
           pauseConfirmationDuration <= 14 && pauseConfirmationDuration >= 2 * speechPadding &&
           speechPadding <= 0.15;
}

bool SpeechChunkingConfiguration::shouldClose(double contentDuration,
                                              double silenceDuration) const {
    return contentDuration > 0 && silenceDuration >= pauseConfirmationDuration &&
           (contentDuration >= minimumContentDuration || silenceDuration >= longPauseDuration);
}

void encode(JSONEncoder& encoder, const SpeechChunkingConfiguration& value) {
    encoder.field("minimumContentDuration", value.minimumContentDuration);
    encoder.field("pauseConfirmationDuration", value.pauseConfirmationDuration);
    encoder.field("longPauseDuration", value.longPauseDuration);
    encoder.field("boundarySearchDuration", value.boundarySearchDuration);
    encoder.field("speechPadding", value.speechPadding);
}

void decode(const JSONDecoder& decoder, SpeechChunkingConfiguration& value) {
    decoder.field("minimumContentDuration", value.minimumContentDuration);
    decoder.field("pauseConfirmationDuration", value.pauseConfirmationDuration);
    decoder.field("longPauseDuration", value.longPauseDuration);
    decoder.field("boundarySearchDuration", value.boundarySearchDuration);
    decoder.field("speechPadding", value.speechPadding);
}

} // namespace vell

std::size_t std::hash<vell::SpeechChunkingConfiguration>::operator()(
    const vell::SpeechChunkingConfiguration& value) const noexcept {
    return vell::hashValues(value.minimumContentDuration, value.pauseConfirmationDuration,
                            value.longPauseDuration, value.boundarySearchDuration,
                            value.speechPadding);
}
