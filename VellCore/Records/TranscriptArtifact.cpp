#include "VellCore/Records/TranscriptArtifact.hpp"

#include "VellCore/Foundation/RecordValues.hpp"
#include "VellCore/JSON/JSON.hpp"

namespace vell {
// ---- Token ----------------------------------------------------------------------------------

bool operator==(const TranscriptToken& a, const TranscriptToken& b) {
    return equalValues(a.text, b.text) && a.startTime == b.startTime && a.endTime == b.endTime &&
           a.confidence == b.confidence;
}

void encode(JSONEncoder& encoder, const TranscriptToken& token) {
    encoder.field("text", token.text);
    encoder.field("startTime", token.startTime);
    encoder.field("endTime", token.endTime);
    encoder.field("confidence", token.confidence);
}

void decode(const JSONDecoder& decoder, TranscriptToken& token) {
    decoder.field("text", token.text);
    decoder.field("startTime", token.startTime);
    decoder.field("endTime", token.endTime);
    decoder.field("confidence", token.confidence);
}

// ---- Segment --------------------------------------------------------------------------------

TranscriptSegment TranscriptSegment::make(std::optional<std::string> unmodifiedText,
                                          std::string text, double startTime, double endTime,
                                          std::optional<float> confidence) {
    std::string unmodified = unmodifiedText ? std::move(*unmodifiedText) : text;
    return TranscriptSegment{std::move(unmodified), std::move(text), startTime, endTime,
                             confidence};
}

bool operator==(const TranscriptSegment& a, const TranscriptSegment& b) {
    return equalValues(a.unmodifiedText, b.unmodifiedText) && equalValues(a.text, b.text) &&
           a.startTime == b.startTime && a.endTime == b.endTime && a.confidence == b.confidence;
}

void encode(JSONEncoder& encoder, const TranscriptSegment& segment) {
    encoder.field("unmodifiedText", segment.unmodifiedText);
    encoder.field("text", segment.text);
    encoder.field("startTime", segment.startTime);
    encoder.field("endTime", segment.endTime);
    encoder.field("confidence", segment.confidence);
}

void decode(const JSONDecoder& decoder, TranscriptSegment& segment) {
    decoder.field("unmodifiedText", segment.unmodifiedText);
    decoder.field("text", segment.text);
    decoder.field("startTime", segment.startTime);
    decoder.field("endTime", segment.endTime);
    decoder.field("confidence", segment.confidence);
}

// ---- Transcript -----------------------------------------------------------------------------

TranscriptArtifact TranscriptArtifact::make(
    ArtifactID id, SessionID sessionID, ArtifactID inputAudioID,
    std::optional<std::string> unmodifiedText, std::string text, std::optional<float> confidence,
    double audioDuration, double processingDuration, std::optional<double> rawASRProcessingDuration,
    std::vector<TranscriptToken> tokens, std::vector<TranscriptSegment> segments,
    std::string modelID, std::string adapterVersion,
    std::optional<std::vector<std::string>> nativeVocabularyTermsApplied,
    std::optional<VocabularyApplication> vocabularyApplication,
    std::optional<TranscriptCompletionReason> completionReason, ArtifactCommitState commitState,
    Date createdAt) {
    std::string unmodified = unmodifiedText ? std::move(*unmodifiedText) : text;
    std::vector<std::string> nativeTerms;
    if (nativeVocabularyTermsApplied) {
        nativeTerms = std::move(*nativeVocabularyTermsApplied);
    } else if (vocabularyApplication) {
        nativeTerms = vocabularyApplication->appliedTerms;
    }
    return TranscriptArtifact{id,
                              sessionID,
                              inputAudioID,
                              std::move(unmodified),
                              std::move(text),
                              confidence,
                              audioDuration,
                              processingDuration,
                              rawASRProcessingDuration,
                              std::move(tokens),
                              std::move(segments),
                              std::move(modelID),
                              std::move(adapterVersion),
                              std::move(nativeTerms),
                              std::move(vocabularyApplication),
                              completionReason,
                              commitState,
                              createdAt};
}

bool operator==(const TranscriptArtifact& a, const TranscriptArtifact& b) {
    return a.id == b.id && a.sessionID == b.sessionID && a.inputAudioID == b.inputAudioID &&
           equalValues(a.unmodifiedText, b.unmodifiedText) && equalValues(a.text, b.text) &&
           a.confidence == b.confidence && a.audioDuration == b.audioDuration &&
           a.processingDuration == b.processingDuration &&
           a.rawASRProcessingDuration == b.rawASRProcessingDuration && a.tokens == b.tokens &&
           a.segments == b.segments && equalValues(a.modelID, b.modelID) &&
           equalValues(a.adapterVersion, b.adapterVersion) &&
           equalValues(a.nativeVocabularyTermsApplied, b.nativeVocabularyTermsApplied) &&
           a.vocabularyApplication == b.vocabularyApplication &&
           a.completionReason == b.completionReason && a.commitState == b.commitState &&
           a.createdAt == b.createdAt;
}

void encode(JSONEncoder& encoder, const TranscriptArtifact& transcript) {
    encoder.field("id", transcript.id);
    encoder.field("sessionID", transcript.sessionID);
    encoder.field("inputAudioID", transcript.inputAudioID);
    encoder.field("unmodifiedText", transcript.unmodifiedText);
    encoder.field("text", transcript.text);
    encoder.field("confidence", transcript.confidence);
    encoder.field("audioDuration", transcript.audioDuration);
    encoder.field("processingDuration", transcript.processingDuration);
    encoder.field("rawASRProcessingDuration", transcript.rawASRProcessingDuration);
    encoder.field("tokens", transcript.tokens);
    encoder.field("segments", transcript.segments);
    encoder.field("modelID", transcript.modelID);
    encoder.field("adapterVersion", transcript.adapterVersion);
    encoder.field("nativeVocabularyTermsApplied", transcript.nativeVocabularyTermsApplied);
    encoder.field("vocabularyApplication", transcript.vocabularyApplication);
    encoder.field("completionReason", transcript.completionReason);
    encoder.field("commitState", transcript.commitState);
    encoder.field("createdAt", transcript.createdAt);
}

void decode(const JSONDecoder& decoder, TranscriptArtifact& transcript) {
    decoder.field("id", transcript.id);
    decoder.field("sessionID", transcript.sessionID);
    decoder.field("inputAudioID", transcript.inputAudioID);
    // "text" first: it is the fallback of older transcripts without "unmodifiedText".
    decoder.field("text", transcript.text);
    decoder.fieldOr("unmodifiedText", transcript.unmodifiedText, transcript.text);
    decoder.field("confidence", transcript.confidence);
    decoder.field("audioDuration", transcript.audioDuration);
    decoder.field("processingDuration", transcript.processingDuration);
    decoder.field("rawASRProcessingDuration", transcript.rawASRProcessingDuration);
    decoder.fieldOr("tokens", transcript.tokens, {});
    decoder.fieldOr("segments", transcript.segments, {});
    decoder.field("modelID", transcript.modelID);
    decoder.field("adapterVersion", transcript.adapterVersion);
    // No fallback to the application's applied terms here, unlike `make`.
    decoder.fieldOr("nativeVocabularyTermsApplied", transcript.nativeVocabularyTermsApplied, {});
    decoder.field("vocabularyApplication", transcript.vocabularyApplication);
    decoder.field("completionReason", transcript.completionReason);
    decoder.fieldOr("commitState", transcript.commitState, ArtifactCommitState::committed);
    decoder.field("createdAt", transcript.createdAt);
}

} // namespace vell

std::size_t
std::hash<vell::TranscriptToken>::operator()(const vell::TranscriptToken& token) const noexcept {
    return vell::hashValues(token.text, token.startTime, token.endTime,
                            static_cast<double>(token.confidence));
}

std::size_t std::hash<vell::TranscriptSegment>::operator()(
    const vell::TranscriptSegment& segment) const noexcept {
    return vell::hashValues(segment.unmodifiedText, segment.text, segment.startTime,
                            segment.endTime, segment.confidence);
}

std::size_t std::hash<vell::TranscriptArtifact>::operator()(
    const vell::TranscriptArtifact& transcript) const noexcept {
    return vell::hashValues(
        transcript.id, transcript.sessionID, transcript.inputAudioID, transcript.unmodifiedText,
        transcript.text, transcript.confidence, transcript.audioDuration,
        transcript.processingDuration, transcript.rawASRProcessingDuration, transcript.tokens,
        transcript.segments, transcript.modelID, transcript.adapterVersion,
        transcript.nativeVocabularyTermsApplied, transcript.vocabularyApplication,
        transcript.completionReason, transcript.commitState, transcript.createdAt);
}
