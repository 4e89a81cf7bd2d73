#include "VellCore/Records/TranscriptArtifact.hpp"

#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Records/RawValueTable.hpp"
#include "VellCore/Records/RecordHashing.hpp"

namespace vell {
namespace {
constexpr std::pair<TranscriptCompletionReason, std::string_view> reasonNames[] = {
    {TranscriptCompletionReason::endOfInput, "endOfInput"},
    {TranscriptCompletionReason::outputLimit, "outputLimit"},
};
constexpr std::pair<ArtifactCommitState, std::string_view> commitStateNames[] = {
    {ArtifactCommitState::provisional, "provisional"},
    {ArtifactCommitState::committed, "committed"},
    {ArtifactCommitState::superseded, "superseded"},
};
} // namespace

std::string_view rawValue(TranscriptCompletionReason reason) {
    return records_detail::rawValueIn(reasonNames, reason);
}
std::string_view rawValue(ArtifactCommitState state) {
    return records_detail::rawValueIn(commitStateNames, state);
}
template <>
std::optional<TranscriptCompletionReason>
fromRawValue<TranscriptCompletionReason>(std::string_view text) {
    return records_detail::valueIn(reasonNames, text);
}
template <>
std::optional<ArtifactCommitState> fromRawValue<ArtifactCommitState>(std::string_view text) {
    return records_detail::valueIn(commitStateNames, text);
}
void encode(JSONEncoder& encoder, TranscriptCompletionReason reason) {
    encoder.rawValue(reason, reasonNames);
}
void decode(const JSONDecoder& decoder, TranscriptCompletionReason& reason) {
    decoder.rawValue(reason, reasonNames);
}
void encode(JSONEncoder& encoder, ArtifactCommitState state) {
    encoder.rawValue(state, commitStateNames);
}
void decode(const JSONDecoder& decoder, ArtifactCommitState& state) {
    decoder.rawValue(state, commitStateNames);
}

// ---- Token ----------------------------------------------------------------------------------

bool operator==(const TranscriptToken& a, const TranscriptToken& b) {
    return text::canonicallyEqual(a.text, b.text) && a.startTime == b.startTime &&
           a.endTime == b.endTime && a.confidence == b.confidence;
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
    return text::canonicallyEqual(a.unmodifiedText, b.unmodifiedText) &&
           text::canonicallyEqual(a.text, b.text) && a.startTime == b.startTime &&
           a.endTime == b.endTime && a.confidence == b.confidence;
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
    double audioDuration, double processingDuration,
    std::optional<double> rawASRProcessingDuration, std::vector<TranscriptToken> tokens,
    std::vector<TranscriptSegment> segments, std::string modelID, std::string adapterVersion,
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
           text::canonicallyEqual(a.unmodifiedText, b.unmodifiedText) &&
           text::canonicallyEqual(a.text, b.text) && a.confidence == b.confidence &&
           a.audioDuration == b.audioDuration && a.processingDuration == b.processingDuration &&
           a.rawASRProcessingDuration == b.rawASRProcessingDuration && a.tokens == b.tokens &&
           a.segments == b.segments && text::canonicallyEqual(a.modelID, b.modelID) &&
           text::canonicallyEqual(a.adapterVersion, b.adapterVersion) &&
           records_detail::textsEqual(a.nativeVocabularyTermsApplied,
                                      b.nativeVocabularyTermsApplied) &&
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

std::size_t std::hash<vell::TranscriptToken>::operator()(
    const vell::TranscriptToken& token) const noexcept {
    return vell::records_detail::ValueHasher()
        .text(token.text)
        .real(token.startTime)
        .real(token.endTime)
        .real(static_cast<double>(token.confidence))
        .result();
}

std::size_t std::hash<vell::TranscriptSegment>::operator()(
    const vell::TranscriptSegment& segment) const noexcept {
    vell::records_detail::ValueHasher hasher;
    hasher.text(segment.unmodifiedText)
        .text(segment.text)
        .real(segment.startTime)
        .real(segment.endTime)
        .optional(segment.confidence);
    return hasher.result();
}

std::size_t std::hash<vell::TranscriptArtifact>::operator()(
    const vell::TranscriptArtifact& transcript) const noexcept {
    vell::records_detail::ValueHasher hasher;
    hasher.value(transcript.id)
        .value(transcript.sessionID)
        .value(transcript.inputAudioID)
        .text(transcript.unmodifiedText)
        .text(transcript.text)
        .optional(transcript.confidence)
        .real(transcript.audioDuration)
        .real(transcript.processingDuration)
        .optional(transcript.rawASRProcessingDuration)
        .list(transcript.tokens)
        .list(transcript.segments)
        .text(transcript.modelID)
        .text(transcript.adapterVersion)
        .list(transcript.nativeVocabularyTermsApplied)
        .optional(transcript.vocabularyApplication)
        .optional(transcript.completionReason)
        .value(transcript.commitState)
        .value(transcript.createdAt);
    return hasher.result();
}
