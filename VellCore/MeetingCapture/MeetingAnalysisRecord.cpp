#include "VellCore/MeetingCapture/MeetingAnalysisRecord.hpp"

#include "VellCore/Foundation/RecordValues.hpp"
#include "VellCore/JSON/JSON.hpp"

namespace vell {

MeetingAnalysisRecord::MeetingAnalysisRecord(ArtifactID id, ArtifactID meetingCaptureID,
                                             Date createdAt, RecordingAnalysisExecutionPlan plan,
                                             TranscriptArtifact transcript,
                                             std::vector<DictionaryReplacement> replacements,
                                             std::vector<SpeakerTurn> speakerTurns,
                                             std::optional<MeetingTranscript> meetingTranscript)
    : id(id), meetingCaptureID(meetingCaptureID), createdAt(createdAt), plan(std::move(plan)),
      transcript(std::move(transcript)), replacements(std::move(replacements)),
      speakerTurns(std::move(speakerTurns)), meetingTranscript(std::move(meetingTranscript)) {}

bool operator==(const MeetingAnalysisRecord& a, const MeetingAnalysisRecord& b) {
    return a.id == b.id && a.meetingCaptureID == b.meetingCaptureID && a.createdAt == b.createdAt &&
           a.plan == b.plan && a.transcript == b.transcript && a.replacements == b.replacements &&
           a.speakerTurns == b.speakerTurns && a.meetingTranscript == b.meetingTranscript;
}

void encode(JSONEncoder& encoder, const MeetingAnalysisRecord& record) {
    encoder.field("id", record.id);
    encoder.field("meetingCaptureID", record.meetingCaptureID);
    encoder.field("createdAt", record.createdAt);
    encoder.field("plan", record.plan);
    encoder.field("transcript", record.transcript);
    encoder.field("replacements", record.replacements);
    encoder.field("speakerTurns", record.speakerTurns);
    encoder.field("meetingTranscript", record.meetingTranscript);
}

void decode(const JSONDecoder& decoder, MeetingAnalysisRecord& record) {
    MeetingAnalysisRecord result;
    decoder.field("id", result.id);
    decoder.field("meetingCaptureID", result.meetingCaptureID);
    decoder.field("createdAt", result.createdAt);
    decoder.field("plan", result.plan);
    decoder.field("transcript", result.transcript);
    decoder.field("replacements", result.replacements);
    decoder.field("speakerTurns", result.speakerTurns);
    decoder.field("meetingTranscript", result.meetingTranscript);
    record = std::move(result);
}

} // namespace vell

std::size_t std::hash<vell::MeetingAnalysisRecord>::operator()(
    const vell::MeetingAnalysisRecord& record) const noexcept {
    return vell::hashValues(record.id, record.meetingCaptureID, record.createdAt, record.plan,
                            record.transcript, record.replacements, record.speakerTurns,
                            record.meetingTranscript);
}
