#include "VellCore/MeetingCapture/MeetingTranscriptionJob.hpp"

#include "VellCore/Foundation/RecordValues.hpp"
#include "VellCore/JSON/JSON.hpp"

#include <utility>

namespace vell {

void encode(JSONEncoder& encoder, const MeetingTranscriptionJob& job) {
    encoder.field("track", job.track);
    encoder.field("audio", job.audio);
    encoder.field("recognition", job.recognition);
    encoder.field("requiresSpeechCheck", job.requiresSpeechCheck);
}

void decode(const JSONDecoder& decoder, MeetingTranscriptionJob& job) {
    MeetingTranscriptionJob result;
    decoder.field("track", result.track);
    decoder.field("audio", result.audio);
    decoder.field("recognition", result.recognition);
    decoder.field("requiresSpeechCheck", result.requiresSpeechCheck);
    job = std::move(result);
}

} // namespace vell

std::size_t std::hash<vell::MeetingTranscriptionJob>::operator()(
    const vell::MeetingTranscriptionJob& job) const noexcept {
    return vell::hashValues(job.track, job.audio, job.recognition, job.requiresSpeechCheck);
}
