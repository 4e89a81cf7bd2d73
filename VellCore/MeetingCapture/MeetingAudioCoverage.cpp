#include "VellCore/MeetingCapture/MeetingAudioCoverage.hpp"

#include "VellCore/Foundation/RecordValues.hpp"
#include "VellCore/JSON/JSON.hpp"

#include <utility>

namespace vell {

void encode(JSONEncoder& encoder, const MeetingAudioCoverage& coverage) {
    encoder.field("track", coverage.track);
    encoder.field("startedAt", coverage.startedAt);
    encoder.field("endedAt", coverage.endedAt);
}

void decode(const JSONDecoder& decoder, MeetingAudioCoverage& coverage) {
    MeetingAudioCoverage result;
    decoder.field("track", result.track);
    decoder.field("startedAt", result.startedAt);
    decoder.field("endedAt", result.endedAt);
    coverage = std::move(result);
}

} // namespace vell

std::size_t std::hash<vell::MeetingAudioCoverage>::operator()(
    const vell::MeetingAudioCoverage& coverage) const noexcept {
    return vell::hashValues(std::string(vell::rawValue(coverage.track)),
                            coverage.startedAt.timeIntervalSinceReferenceDate(),
                            coverage.endedAt.timeIntervalSinceReferenceDate());
}
