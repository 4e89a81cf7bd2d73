#pragma once

// One finished dictation as the history keeps it: the texts at three stages, the model, the
// durations, the dictionary and vocabulary effects, the clean-up provenance, the audio file if
// it was kept and the word count statistics use. A plain value; a changed dictation is a new
// value (see `replacingAudioFileURL`).

#include "VellCore/Dictation/DictationCleanupProvenance.hpp"
#include "VellCore/Dictation/VocabularyApplication.hpp"
#include "VellCore/Foundation/Date.hpp"
#include "VellCore/Foundation/URL.hpp"
#include "VellCore/Foundation/UUID.hpp"
#include "VellCore/JSON/JSONFwd.hpp"
#include "VellCore/Records/DictionaryReplacement.hpp"
#include "VellCore/Records/Identifiers.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vell {

struct DictationRecord {
    // Identity; history entries are read and deleted by it.
    UUID id;
    // The recording session whose audio was dictated.
    SessionID sessionID;
    // The pipeline run that produced the record.
    PipelineRunID pipelineRunID;
    Date createdAt;
    // The recognised text before any rewriting.
    std::string rawTranscript;
    // The recognised text trimmed at both ends: where snippet expansion and clean-up started.
    std::optional<std::string> asrTranscript;
    // What the user received.
    std::string finalTranscript;
    // The speech-recognition model that produced the text.
    std::string modelID;
    // The dictation's audio file; absent when not kept or discarded.
    std::optional<URL> audioFileURL;
    // Seconds of recorded audio.
    double audioDuration = 0;
    // The recognition's processing time, seconds.
    double processingDuration = 0;
    std::optional<float> confidence;
    // Dictionary substitutions, in the order recorded.
    std::vector<DictionaryReplacement> replacements;
    // The dictionary terms the recognition model applied itself.
    std::vector<std::string> nativeVocabularyTermsApplied;
    std::optional<VocabularyApplication> vocabularyApplication;
    std::optional<DictationCleanupProvenance> cleanupProvenance;
    // The words the user actually spoke, recorded when snippet expansion changed the text.
    std::optional<std::int64_t> spokenWordCount;

    // Builds a record the way producers do: an absent `nativeVocabularyTermsApplied` becomes
    // the applied terms of `vocabularyApplication`, or the empty list without one.
    static DictationRecord
    make(UUID id, SessionID sessionID, PipelineRunID pipelineRunID, Date createdAt,
         std::string rawTranscript, std::optional<std::string> asrTranscript,
         std::string finalTranscript, std::string modelID, std::optional<URL> audioFileURL,
         double audioDuration, double processingDuration, std::optional<float> confidence,
         std::vector<DictionaryReplacement> replacements,
         std::optional<std::vector<std::string>> nativeVocabularyTermsApplied,
         std::optional<VocabularyApplication> vocabularyApplication,
         std::optional<DictationCleanupProvenance> cleanupProvenance,
         std::optional<std::int64_t> spokenWordCount);

    // `spokenWordCount` when present (also 0); otherwise the words of `finalTranscript`: runs
    // of characters (grapheme clusters) whose first scalar is not White_Space. Punctuation and
    // dashes belong to words. Recomputed on every call.
    std::int64_t wordCount() const;

    // `asrTranscript` when present (even empty), else `finalTranscript`.
    const std::string& preservedASRTranscript() const;

    // A copy pointing at another audio file, or at none; every other field, `id` included,
    // stays.
    DictationRecord replacingAudioFileURL(std::optional<URL> url) const;

    friend bool operator==(const DictationRecord& a, const DictationRecord& b);
};

// The number of words of `text` by the rule of `DictationRecord::wordCount`.
std::int64_t countWords(std::string_view text);

// Keys are the field names; "id" is the bare upper-case UUID text. The optionals are written
// only when present and read as absent when missing or null; every other key is required (no
// defaults: a record without "replacements" or "nativeVocabularyTermsApplied" is refused).
void encode(JSONEncoder& encoder, const DictationRecord& record);
void decode(const JSONDecoder& decoder, DictationRecord& record);

} // namespace vell

template <> struct std::hash<vell::DictationRecord> {
    std::size_t operator()(const vell::DictationRecord& record) const noexcept;
};
