#include "VellCore/Recognition/LiveRecognitionProfile.hpp"

#include "VellCore/Foundation/RecordValues.hpp"
#include "VellCore/JSON/JSON.hpp"

#include <cmath>

namespace vell {

bool LiveRecognitionProfile::isValid() const {
    const double m = maximumRequestDuration;
    const double r = runtimeRequestLimit;
    return chunking.isValid() && std::isfinite(m) && std::isfinite(r) && 1 <= m && m <= r &&
           r <= 60 && m > chunking.minimumContentDuration + 2 * chunking.speechPadding &&
           chunking.boundarySearchDuration < m;
}

void encode(JSONEncoder& encoder, const LiveRecognitionProfile& value) {
    encoder.field("enabledForDictation", value.enabledForDictation);
    encoder.field("enabledForMeetings", value.enabledForMeetings);
    encoder.field("maximumRequestDuration", value.maximumRequestDuration);
    encoder.field("runtimeRequestLimit", value.runtimeRequestLimit);
    encoder.field("chunking", value.chunking);
}

void decode(const JSONDecoder& decoder, LiveRecognitionProfile& value) {
    decoder.field("enabledForDictation", value.enabledForDictation);
    decoder.field("enabledForMeetings", value.enabledForMeetings);
    decoder.field("maximumRequestDuration", value.maximumRequestDuration);
    decoder.field("runtimeRequestLimit", value.runtimeRequestLimit);
    decoder.field("chunking", value.chunking);
}

} // namespace vell

std::size_t std::hash<vell::LiveRecognitionProfile>::operator()(
    const vell::LiveRecognitionProfile& value) const noexcept {
    return vell::hashValues(value.enabledForDictation, value.enabledForMeetings,
                            value.maximumRequestDuration, value.runtimeRequestLimit,
                            value.chunking);
}
