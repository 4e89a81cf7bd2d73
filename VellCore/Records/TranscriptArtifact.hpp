#pragma once

// The result of one recognition of one captured audio file: the text, the text before later
// rewriting, word timings and segments, the model and adapter, the time the work took, how the
// user's vocabulary was applied, why recognition stopped and whether the result is final.
// Times are seconds on the time line of the input audio (0 is its first sample). Plain values;
// nothing checks that times are ordered or that the text matches the tokens.

#include "VellCore/Dictation/VocabularyApplication.hpp"
#include "VellCore/Foundation/Date.hpp"
#include "VellCore/Foundation/RawValueEnum.hpp"
#include "VellCore/JSON/JSONFwd.hpp"
#include "VellCore/Meeting/TranscriptTimingPrecision.hpp"
#include "VellCore/Records/Identifiers.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vell {

// Why recognition stopped.
enum class TranscriptCompletionReason {
    endOfInput,  // it consumed all its input
    outputLimit, // it stopped at the engine's output limit
};

template <> struct RawValues<TranscriptCompletionReason> {
    static constexpr std::pair<TranscriptCompletionReason, std::string_view> table[] = {
        {TranscriptCompletionReason::endOfInput, "endOfInput"},
        {TranscriptCompletionReason::outputLimit, "outputLimit"},
    };
};

// The standing of a transcript.
enum class ArtifactCommitState { provisional, committed, superseded };

template <> struct RawValues<ArtifactCommitState> {
    static constexpr std::pair<ArtifactCommitState, std::string_view> table[] = {
        {ArtifactCommitState::provisional, "provisional"},
        {ArtifactCommitState::committed, "committed"},
        {ArtifactCommitState::superseded, "superseded"},
    };
};

// One timed word or token.
struct TranscriptToken {
    std::string text;
    double startTime = 0;
    double endTime = 0;
    float confidence = 0;

    friend bool operator==(const TranscriptToken& a, const TranscriptToken& b);
};

// All four keys written and required.
void encode(JSONEncoder& encoder, const TranscriptToken& token);
void decode(const JSONDecoder& decoder, TranscriptToken& token);

// One timed stretch of text.
struct TranscriptSegment {
    // The text before rewriting; equal to `text` when no separate form was given.
    std::string unmodifiedText;
    std::string text;
    double startTime = 0;
    double endTime = 0;
    std::optional<float> confidence;

    // An absent `unmodifiedText` becomes `text`.
    static TranscriptSegment make(std::optional<std::string> unmodifiedText, std::string text,
                                  double startTime, double endTime,
                                  std::optional<float> confidence);

    friend bool operator==(const TranscriptSegment& a, const TranscriptSegment& b);
};

// "confidence" written only when present and optional; the other four required (a segment
// without "unmodifiedText" is refused: no fallback to "text" here).
void encode(JSONEncoder& encoder, const TranscriptSegment& segment);
void decode(const JSONDecoder& decoder, TranscriptSegment& segment);

struct TranscriptArtifact {
    ArtifactID id;
    // The capture session of the input audio.
    SessionID sessionID;
    // `id` of the captured audio that was recognised.
    ArtifactID inputAudioID;
    // The recognised text before any rewriting that produced `text`.
    std::string unmodifiedText;
    // The text that users of the record take.
    std::string text;
    // The engine's overall confidence, where it gives one.
    std::optional<float> confidence;
    // Length of the recognised audio, seconds.
    double audioDuration = 0;
    // Wall-clock seconds spent producing this transcript.
    double processingDuration = 0;
    // Wall-clock seconds of the recognition call proper, where measured separately.
    std::optional<double> rawASRProcessingDuration;
    std::vector<TranscriptToken> tokens;
    std::vector<TranscriptSegment> segments;
    // The recognition model that produced the text.
    std::string modelID;
    // Adapter name and version joined by "@", maybe followed by "+" and a mode
    // ("VellCohereASR@3+bounded-window").
    std::string adapterVersion;
    // The vocabulary terms the engine applied natively.
    std::vector<std::string> nativeVocabularyTermsApplied;
    std::optional<VocabularyApplication> vocabularyApplication;
    std::optional<TranscriptCompletionReason> completionReason;
    ArtifactCommitState commitState = ArtifactCommitState::committed;
    // When the transcript was made.
    Date createdAt;

    // Builds a transcript the way producers do: an absent `unmodifiedText` becomes `text`; an
    // absent `nativeVocabularyTermsApplied` becomes the applied terms of
    // `vocabularyApplication`, or the empty list without one.
    static TranscriptArtifact
    make(ArtifactID id, SessionID sessionID, ArtifactID inputAudioID,
         std::optional<std::string> unmodifiedText, std::string text,
         std::optional<float> confidence, double audioDuration, double processingDuration,
         std::optional<double> rawASRProcessingDuration, std::vector<TranscriptToken> tokens,
         std::vector<TranscriptSegment> segments, std::string modelID, std::string adapterVersion,
         std::optional<std::vector<std::string>> nativeVocabularyTermsApplied,
         std::optional<VocabularyApplication> vocabularyApplication,
         std::optional<TranscriptCompletionReason> completionReason,
         ArtifactCommitState commitState, Date createdAt);

    // `token` with tokens, else `segment` with segments, else `none`. Computed on every read;
    // never stored or written.
    TranscriptTimingPrecision timingPrecision() const {
        if (!tokens.empty()) {
            return TranscriptTimingPrecision::token;
        }
        return segments.empty() ? TranscriptTimingPrecision::none
                                : TranscriptTimingPrecision::segment;
    }

    friend bool operator==(const TranscriptArtifact& a, const TranscriptArtifact& b);
};

// Keys are the field names. "confidence", "rawASRProcessingDuration", "vocabularyApplication"
// and "completionReason" are written only when present; every other key always. Reading
// (missing and null alike): "unmodifiedText" falls back to "text"; the three lists to empty;
// "commitState" to committed; the optionals to absent; every other key is required.
void encode(JSONEncoder& encoder, const TranscriptArtifact& transcript);
void decode(const JSONDecoder& decoder, TranscriptArtifact& transcript);

} // namespace vell

template <> struct std::hash<vell::TranscriptToken> {
    std::size_t operator()(const vell::TranscriptToken& token) const noexcept;
};
template <> struct std::hash<vell::TranscriptSegment> {
    std::size_t operator()(const vell::TranscriptSegment& segment) const noexcept;
};
template <> struct std::hash<vell::TranscriptArtifact> {
    std::size_t operator()(const vell::TranscriptArtifact& transcript) const noexcept;
};
