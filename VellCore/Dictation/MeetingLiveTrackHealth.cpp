#include "VellCore/Dictation/MeetingLiveTrackHealth.hpp"

#include "VellCore/Foundation/RecordValues.hpp"
#include "VellCore/JSON/JSON.hpp"

#include <utility>

namespace vell {

MeetingLiveTrackHealth::MeetingLiveTrackHealth(
    MeetingAudioTrackKind track, std::int64_t receivedFrameCount, std::int64_t speechChunkCount,
    std::int64_t transcriptSegmentCount, std::set<MeetingLiveTrackFailureReason> failureReasons,
    std::optional<FailureCauses> failureCauses, std::optional<FailureModelIDs> failureModelIDs)
    : track(track), receivedFrameCount(receivedFrameCount), speechChunkCount(speechChunkCount),
      transcriptSegmentCount(transcriptSegmentCount), failureReasons(std::move(failureReasons)),
      failureCauses(std::move(failureCauses)), transientFailureModelIDs{
                                                   std::move(failureModelIDs)} {}

bool operator==(const MeetingLiveTrackHealth& a, const MeetingLiveTrackHealth& b) {
    return a.track == b.track && a.receivedFrameCount == b.receivedFrameCount &&
           a.speechChunkCount == b.speechChunkCount &&
           a.transcriptSegmentCount == b.transcriptSegmentCount &&
           a.failureReasons == b.failureReasons && equalValues(a.failureCauses, b.failureCauses);
}

void encode(JSONEncoder& encoder, const MeetingLiveTrackHealth& health) {
    encoder.field("track", health.track);
    encoder.field("receivedFrameCount", health.receivedFrameCount);
    encoder.field("speechChunkCount", health.speechChunkCount);
    encoder.field("transcriptSegmentCount", health.transcriptSegmentCount);
    encoder.field("failureReasons", health.failureReasons);
    encoder.field("failureCauses", health.failureCauses);
}

void decode(const JSONDecoder& decoder, MeetingLiveTrackHealth& health) {
    decoder.field("track", health.track);
    decoder.field("receivedFrameCount", health.receivedFrameCount);
    decoder.field("speechChunkCount", health.speechChunkCount);
    decoder.field("transcriptSegmentCount", health.transcriptSegmentCount);
    decoder.field("failureReasons", health.failureReasons);
    decoder.field("failureCauses", health.failureCauses);
    health.transientFailureModelIDs = {};
}

} // namespace vell

std::size_t std::hash<vell::MeetingLiveTrackHealth>::operator()(
    const vell::MeetingLiveTrackHealth& health) const noexcept {
    vell::ValueHasher hasher;
    hasher.addAll(health.track, health.receivedFrameCount, health.speechChunkCount,
                  health.transcriptSegmentCount, health.failureReasons.size());
    for (const auto reason : health.failureReasons) {
        hasher.add(reason);
    }
    hasher.add(health.failureCauses);
    return hasher.result();
}
