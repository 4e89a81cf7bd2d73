#include "VellCore/Records/DictationRecord.hpp"

#include "VellCore/Foundation/RecordValues.hpp"
#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Text/CharacterProperties.hpp"
#include "VellCore/Text/Graphemes.hpp"
#include "VellCore/Text/UTF8.hpp"

namespace vell {

DictationRecord
DictationRecord::make(UUID id, SessionID sessionID, PipelineRunID pipelineRunID, Date createdAt,
                      std::string rawTranscript, std::optional<std::string> asrTranscript,
                      std::string finalTranscript, std::string modelID,
                      std::optional<URL> audioFileURL, double audioDuration,
                      double processingDuration, std::optional<float> confidence,
                      std::vector<DictionaryReplacement> replacements,
                      std::optional<std::vector<std::string>> nativeVocabularyTermsApplied,
                      std::optional<VocabularyApplication> vocabularyApplication,
                      std::optional<DictationCleanupProvenance> cleanupProvenance,
                      std::optional<std::int64_t> spokenWordCount) {
    std::vector<std::string> nativeTerms;
    if (nativeVocabularyTermsApplied) {
        nativeTerms = std::move(*nativeVocabularyTermsApplied);
    } else if (vocabularyApplication) {
        nativeTerms = vocabularyApplication->appliedTerms;
    }
    return DictationRecord{id,
                           sessionID,
                           pipelineRunID,
                           createdAt,
                           std::move(rawTranscript),
                           std::move(asrTranscript),
                           std::move(finalTranscript),
                           std::move(modelID),
                           std::move(audioFileURL),
                           audioDuration,
                           processingDuration,
                           confidence,
                           std::move(replacements),
                           std::move(nativeTerms),
                           std::move(vocabularyApplication),
                           std::move(cleanupProvenance),
                           spokenWordCount};
}

std::int64_t countWords(std::string_view text) {
    // One pass, no allocation: a word starts at each non-separator after a separator.
    std::int64_t words = 0;
    bool inWord = false;
    text::forEachGrapheme(text, [&](std::string_view character) {
        const bool separator = text::isWhiteSpace(text::decodeScalar(character, 0).scalar);
        if (!separator && !inWord) {
            ++words;
        }
        inWord = !separator;
        return true;
    });
    return words;
}

std::int64_t DictationRecord::wordCount() const {
    return spokenWordCount ? *spokenWordCount : countWords(finalTranscript);
}

const std::string& DictationRecord::preservedASRTranscript() const {
    return asrTranscript ? *asrTranscript : finalTranscript;
}

DictationRecord DictationRecord::replacingAudioFileURL(std::optional<URL> url) const {
    DictationRecord copy = *this;
    copy.audioFileURL = std::move(url);
    return copy;
}

bool operator==(const DictationRecord& a, const DictationRecord& b) {
    return a.id == b.id && a.sessionID == b.sessionID && a.pipelineRunID == b.pipelineRunID &&
           a.createdAt == b.createdAt && equalValues(a.rawTranscript, b.rawTranscript) &&
           equalValues(a.asrTranscript, b.asrTranscript) &&
           equalValues(a.finalTranscript, b.finalTranscript) && equalValues(a.modelID, b.modelID) &&
           a.audioFileURL == b.audioFileURL && a.audioDuration == b.audioDuration &&
           a.processingDuration == b.processingDuration && a.confidence == b.confidence &&
           a.replacements == b.replacements &&
           equalValues(a.nativeVocabularyTermsApplied, b.nativeVocabularyTermsApplied) &&
           a.vocabularyApplication == b.vocabularyApplication &&
           a.cleanupProvenance == b.cleanupProvenance && a.spokenWordCount == b.spokenWordCount;
}

void encode(JSONEncoder& encoder, const DictationRecord& record) {
    encoder.field("id", record.id);
    encoder.field("sessionID", record.sessionID);
    encoder.field("pipelineRunID", record.pipelineRunID);
    encoder.field("createdAt", record.createdAt);
    encoder.field("rawTranscript", record.rawTranscript);
    encoder.field("asrTranscript", record.asrTranscript);
    encoder.field("finalTranscript", record.finalTranscript);
    encoder.field("modelID", record.modelID);
    encoder.field("audioFileURL", record.audioFileURL);
    encoder.field("audioDuration", record.audioDuration);
    encoder.field("processingDuration", record.processingDuration);
    encoder.field("confidence", record.confidence);
    encoder.field("replacements", record.replacements);
    encoder.field("nativeVocabularyTermsApplied", record.nativeVocabularyTermsApplied);
    encoder.field("vocabularyApplication", record.vocabularyApplication);
    encoder.field("cleanupProvenance", record.cleanupProvenance);
    encoder.field("spokenWordCount", record.spokenWordCount);
}

void decode(const JSONDecoder& decoder, DictationRecord& record) {
    decoder.field("id", record.id);
    decoder.field("sessionID", record.sessionID);
    decoder.field("pipelineRunID", record.pipelineRunID);
    decoder.field("createdAt", record.createdAt);
    decoder.field("rawTranscript", record.rawTranscript);
    decoder.field("asrTranscript", record.asrTranscript);
    decoder.field("finalTranscript", record.finalTranscript);
    decoder.field("modelID", record.modelID);
    decoder.field("audioFileURL", record.audioFileURL);
    decoder.field("audioDuration", record.audioDuration);
    decoder.field("processingDuration", record.processingDuration);
    decoder.field("confidence", record.confidence);
    decoder.field("replacements", record.replacements);
    decoder.field("nativeVocabularyTermsApplied", record.nativeVocabularyTermsApplied);
    decoder.field("vocabularyApplication", record.vocabularyApplication);
    decoder.field("cleanupProvenance", record.cleanupProvenance);
    decoder.field("spokenWordCount", record.spokenWordCount);
}

} // namespace vell

std::size_t
std::hash<vell::DictationRecord>::operator()(const vell::DictationRecord& record) const noexcept {
    return vell::hashValues(record.id, record.sessionID, record.pipelineRunID, record.createdAt,
                            record.rawTranscript, record.asrTranscript, record.finalTranscript,
                            record.modelID, record.audioFileURL, record.audioDuration,
                            record.processingDuration, record.confidence, record.replacements,
                            record.nativeVocabularyTermsApplied, record.vocabularyApplication,
                            record.cleanupProvenance, record.spokenWordCount);
}
