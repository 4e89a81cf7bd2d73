#include "VellCore/Meeting/MeetingRecognitionPolicy.hpp"

#include "VellCore/Foundation/RecordValues.hpp"
#include "VellCore/JSON/JSON.hpp"

#include <cmath>

namespace vell {
namespace {

bool isFiniteNonNegative(double value) {
    return std::isfinite(value) && value >= 0;
}

} // namespace

const MeetingRecognitionPolicy& MeetingRecognitionPolicy::completedBatch() {
    static const MeetingRecognitionPolicy policy{
        .contentDuration = 14,
        .leftContext = 0,
        .rightContext = 0,
        .previewInterval = std::nullopt,
        .endpointPadding = 0.2,
        .timing = TranscriptTimingPrecision::segment,
    };
    return policy;
}

bool MeetingRecognitionPolicy::isValid() const {
    if (!isFiniteNonNegative(contentDuration) || !isFiniteNonNegative(leftContext) ||
        !isFiniteNonNegative(rightContext) || !isFiniteNonNegative(endpointPadding)) {
        return false;
    }
    if (contentDuration < 1) {
        return false;
    }
    if (contentDuration + leftContext + rightContext > 60) {
        return false;
    }
    if (endpointPadding > contentDuration) {
        return false;
    }
    if (previewInterval) {
        const double interval = *previewInterval;
        if (!std::isfinite(interval) || interval < 1 || interval > contentDuration) {
            return false;
        }
    }
    return true;
}

void encode(JSONEncoder& encoder, const MeetingRecognitionPolicy& value) {
    encoder.field("contentDuration", value.contentDuration);
    encoder.field("leftContext", value.leftContext);
    encoder.field("rightContext", value.rightContext);
    encoder.field("previewInterval", value.previewInterval);
    encoder.field("endpointPadding", value.endpointPadding);
    encoder.field("timing", value.timing);
}

void decode(const JSONDecoder& decoder, MeetingRecognitionPolicy& value) {
    decoder.field("contentDuration", value.contentDuration);
    decoder.field("leftContext", value.leftContext);
    decoder.field("rightContext", value.rightContext);
    decoder.field("previewInterval", value.previewInterval);
    decoder.field("endpointPadding", value.endpointPadding);
    decoder.field("timing", value.timing);
}

} // namespace vell

std::size_t std::hash<vell::MeetingRecognitionPolicy>::operator()(
    const vell::MeetingRecognitionPolicy& value) const noexcept {
    return vell::hashValues(value.contentDuration, value.leftContext, value.rightContext,
                            value.previewInterval, value.endpointPadding, value.timing);
}
