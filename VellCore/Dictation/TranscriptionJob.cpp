#include "VellCore/Dictation/TranscriptionJob.hpp"

#include "VellCore/Foundation/RecordValues.hpp"
#include "VellCore/JSON/JSON.hpp"

#include <utility>

namespace vell {

TranscriptionJob::TranscriptionJob(UUID id, CapturedAudioArtifact audio, Date createdAt,
                                   std::string modelID, std::string assetRevision,
                                   std::string language, DictionarySnapshot dictionary,
                                   VocabularyPolicy vocabularyPolicy,
                                   DictionaryStrength dictionaryStrength,
                                   TranscriptionOutputDestination destination,
                                   TranscriptionJobStatus status, std::int64_t attemptCount,
                                   std::optional<ModelStoreError> lastError, bool mayAutoInsert,
                                   std::optional<MeetingCaptureArtifact> meetingCapture,
                                   std::optional<bool> retainAudioAfterSuccess)
    : id(id), audio(std::move(audio)), meetingCapture(std::move(meetingCapture)),
      retainAudioAfterSuccess(retainAudioAfterSuccess), createdAt(createdAt),
      modelID(std::move(modelID)), assetRevision(std::move(assetRevision)),
      language(std::move(language)), dictionary(std::move(dictionary)),
      vocabularyPolicy(vocabularyPolicy), dictionaryStrength(dictionaryStrength),
      destination(std::move(destination)), status(std::move(status)), attemptCount(attemptCount),
      lastError(std::move(lastError)), mayAutoInsert(mayAutoInsert) {}

bool operator==(const TranscriptionJob& a, const TranscriptionJob& b) {
    return a.id == b.id && a.audio == b.audio && a.meetingCapture == b.meetingCapture &&
           a.retainAudioAfterSuccess == b.retainAudioAfterSuccess && a.createdAt == b.createdAt &&
           equalValues(a.modelID, b.modelID) && equalValues(a.assetRevision, b.assetRevision) &&
           equalValues(a.language, b.language) && a.dictionary == b.dictionary &&
           a.vocabularyPolicy == b.vocabularyPolicy &&
           a.dictionaryStrength == b.dictionaryStrength && a.destination == b.destination &&
           a.status == b.status && a.attemptCount == b.attemptCount && a.lastError == b.lastError &&
           a.mayAutoInsert == b.mayAutoInsert;
}

void encode(JSONEncoder& encoder, const TranscriptionJobStatus& status) {
    using C = TranscriptionJobStatus::Case;
    switch (status.statusCase()) {
    case C::pending:
        encoder.enumCase("pending");
        break;
    case C::running:
        encoder.enumCase("running");
        break;
    case C::completed:
        encoder.enumCase("completed");
        break;
    case C::failed:
        encoder.enumCase("failed").field("_0", status.message());
        break;
    }
}

void decode(const JSONDecoder& decoder, TranscriptionJobStatus& status) {
    const auto [name, payload] = decoder.enumCase({"pending", "running", "completed", "failed"});
    if (name == "pending") {
        status = TranscriptionJobStatus::pending();
    } else if (name == "running") {
        status = TranscriptionJobStatus::running();
    } else if (name == "completed") {
        status = TranscriptionJobStatus::completed();
    } else {
        status = TranscriptionJobStatus::failed(payload.field<std::string>("_0"));
    }
}

void encode(JSONEncoder& encoder, const TranscriptionOutputDestination& destination) {
    using C = TranscriptionOutputDestination::Case;
    switch (destination.destinationCase()) {
    case C::dictationHistory:
        encoder.enumCase("dictationHistory");
        break;
    case C::voiceNote:
        encoder.enumCase("voiceNote").field("_0", *destination.note());
        break;
    case C::meetingNote:
        encoder.enumCase("meetingNote").field("_0", *destination.note());
        break;
    }
}

void decode(const JSONDecoder& decoder, TranscriptionOutputDestination& destination) {
    const auto [name, payload] = decoder.enumCase({"dictationHistory", "voiceNote", "meetingNote"});
    if (name == "dictationHistory") {
        destination = TranscriptionOutputDestination::dictationHistory();
    } else if (name == "voiceNote") {
        destination = TranscriptionOutputDestination::voiceNote(payload.field<ArtifactID>("_0"));
    } else {
        destination = TranscriptionOutputDestination::meetingNote(payload.field<ArtifactID>("_0"));
    }
}

void encode(JSONEncoder& encoder, const TranscriptionJob& job) {
    encoder.field("assetRevision", job.assetRevision);
    encoder.field("attemptCount", job.attemptCount);
    encoder.field("audio", job.audio);
    encoder.field("createdAt", job.createdAt);
    encoder.field("destination", job.destination);
    encoder.field("dictionary", job.dictionary);
    encoder.field("dictionaryStrength", job.dictionaryStrength);
    encoder.field("id", job.id);
    encoder.field("language", job.language);
    encoder.field("lastError", job.lastError);
    encoder.field("mayAutoInsert", job.mayAutoInsert);
    encoder.field("meetingCapture", job.meetingCapture);
    encoder.field("modelID", job.modelID);
    encoder.field("retainAudioAfterSuccess", job.retainAudioAfterSuccess);
    encoder.field("status", job.status);
    encoder.field("vocabularyPolicy", job.vocabularyPolicy);
}

void decode(const JSONDecoder& decoder, TranscriptionJob& job) {
    TranscriptionJob read;
    decoder.field("assetRevision", read.assetRevision);
    decoder.field("attemptCount", read.attemptCount);
    decoder.field("audio", read.audio);
    // The job file's own time is always a number; a text date there is a damaged file.
    if (decoder.contains("createdAt")) {
        const JSONDecoder createdAt = decoder.child("createdAt");
        if (!createdAt.isNull() && !createdAt.isNumber()) {
            createdAt.failTypeMismatch("Double");
        }
    }
    decoder.field("createdAt", read.createdAt);
    decoder.field("destination", read.destination);
    decoder.field("dictionary", read.dictionary);
    decoder.field("dictionaryStrength", read.dictionaryStrength);
    decoder.field("id", read.id);
    decoder.field("language", read.language);
    decoder.field("lastError", read.lastError);
    decoder.field("mayAutoInsert", read.mayAutoInsert);
    decoder.field("meetingCapture", read.meetingCapture);
    decoder.field("modelID", read.modelID);
    decoder.field("retainAudioAfterSuccess", read.retainAudioAfterSuccess);
    decoder.field("status", read.status);
    decoder.field("vocabularyPolicy", read.vocabularyPolicy);
    job = std::move(read);
}

} // namespace vell
