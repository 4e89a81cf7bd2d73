#include "VellCore/MeetingCapture/MeetingCaptureContext.hpp"

#include "VellCore/Foundation/RecordValues.hpp"
#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Text/Normalization.hpp"

#include <utility>

namespace vell {

MeetingCaptureContext::MeetingCaptureContext(ArtifactID noteID, std::string modelID,
                                             std::string assetRevision, std::string language,
                                             std::optional<std::string> diarizationModelID,
                                             std::optional<bool> retainAudioAfterSuccess,
                                             DictionarySnapshot dictionary,
                                             VocabularyPolicy vocabularyPolicy,
                                             DictionaryStrength dictionaryStrength)
    : noteID(noteID), modelID(std::move(modelID)), assetRevision(std::move(assetRevision)),
      language(std::move(language)), diarizationModelID(std::move(diarizationModelID)),
      retainAudioAfterSuccess(retainAudioAfterSuccess), dictionary(std::move(dictionary)),
      vocabularyPolicy(vocabularyPolicy), dictionaryStrength(dictionaryStrength) {}

MeetingTranscriptionConfiguration MeetingCaptureContext::transcriptionConfiguration() const {
    MeetingTranscriptionConfiguration configuration;
    configuration.asrModelID = modelID;
    configuration.language = language;
    configuration.dictionary = dictionary.value_or(DictionarySnapshot::empty());
    configuration.vocabularyPolicy = vocabularyPolicy.value_or(VocabularyPolicy::disabled);
    configuration.dictionaryStrength = dictionaryStrength.value_or(DictionaryStrength(0));
    configuration.recognitionPolicy = std::nullopt;
    configuration.liveRecognitionProfile = std::nullopt;
    return configuration;
}

bool operator==(const MeetingCaptureContext& a, const MeetingCaptureContext& b) {
    return a.noteID == b.noteID && text::canonicallyEqual(a.modelID, b.modelID) &&
           text::canonicallyEqual(a.assetRevision, b.assetRevision) &&
           text::canonicallyEqual(a.language, b.language) &&
           equalValues(a.diarizationModelID, b.diarizationModelID) &&
           a.retainAudioAfterSuccess == b.retainAudioAfterSuccess && a.dictionary == b.dictionary &&
           a.vocabularyPolicy == b.vocabularyPolicy && a.dictionaryStrength == b.dictionaryStrength;
}

void encode(JSONEncoder& encoder, const MeetingCaptureContext& context) {
    encoder.field("noteID", context.noteID);
    encoder.field("modelID", context.modelID);
    encoder.field("assetRevision", context.assetRevision);
    encoder.field("language", context.language);
    encoder.field("diarizationModelID", context.diarizationModelID);
    encoder.field("retainAudioAfterSuccess", context.retainAudioAfterSuccess);
    encoder.field("dictionary", context.dictionary);
    encoder.field("vocabularyPolicy", context.vocabularyPolicy);
    encoder.field("dictionaryStrength", context.dictionaryStrength);
}

void decode(const JSONDecoder& decoder, MeetingCaptureContext& context) {
    MeetingCaptureContext result;
    decoder.field("noteID", result.noteID);
    decoder.field("modelID", result.modelID);
    decoder.field("assetRevision", result.assetRevision);
    decoder.field("language", result.language);
    decoder.field("diarizationModelID", result.diarizationModelID);
    decoder.field("retainAudioAfterSuccess", result.retainAudioAfterSuccess);
    decoder.field("dictionary", result.dictionary);
    decoder.field("vocabularyPolicy", result.vocabularyPolicy);
    decoder.field("dictionaryStrength", result.dictionaryStrength);
    context = std::move(result);
}

} // namespace vell

std::size_t std::hash<vell::MeetingCaptureContext>::operator()(
    const vell::MeetingCaptureContext& context) const noexcept {
    return vell::hashValues(context.noteID, context.modelID, context.assetRevision,
                            context.language, context.diarizationModelID,
                            context.retainAudioAfterSuccess, context.dictionary,
                            context.vocabularyPolicy, context.dictionaryStrength);
}
