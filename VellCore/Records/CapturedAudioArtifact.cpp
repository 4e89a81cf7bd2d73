#include "VellCore/Records/CapturedAudioArtifact.hpp"

#include "VellCore/Foundation/RecordValues.hpp"
#include "VellCore/JSON/JSON.hpp"

namespace vell {

void encode(JSONEncoder& encoder, const CapturedAudioArtifact& artifact) {
    encoder.field("id", artifact.id);
    encoder.field("sessionID", artifact.sessionID);
    encoder.field("fileURL", artifact.fileURL);
    encoder.field("startedAt", artifact.startedAt);
    encoder.field("duration", artifact.duration);
    encoder.field("sampleRate", artifact.sampleRate);
    encoder.field("channelCount", artifact.channelCount);
}

void decode(const JSONDecoder& decoder, CapturedAudioArtifact& artifact) {
    decoder.field("id", artifact.id);
    decoder.field("sessionID", artifact.sessionID);
    decoder.field("fileURL", artifact.fileURL);
    decoder.field("startedAt", artifact.startedAt);
    decoder.field("duration", artifact.duration);
    decoder.field("sampleRate", artifact.sampleRate);
    decoder.field("channelCount", artifact.channelCount);
}

} // namespace vell

std::size_t std::hash<vell::CapturedAudioArtifact>::operator()(
    const vell::CapturedAudioArtifact& artifact) const noexcept {
    return vell::hashValues(artifact.id, artifact.sessionID, artifact.fileURL, artifact.startedAt,
                            artifact.duration, artifact.sampleRate, artifact.channelCount);
}
