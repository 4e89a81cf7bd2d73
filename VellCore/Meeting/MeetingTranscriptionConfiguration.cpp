#include "VellCore/Meeting/MeetingTranscriptionConfiguration.hpp"

#include "VellCore/Foundation/RecordValues.hpp"
#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Text/Normalization.hpp"

namespace vell {
bool operator==(const MeetingTranscriptionConfiguration& a,
                const MeetingTranscriptionConfiguration& b) {
    return text::canonicallyEqual(a.asrModelID, b.asrModelID) &&
           equalValues(a.language, b.language) && a.dictionary == b.dictionary &&
           a.vocabularyPolicy == b.vocabularyPolicy &&
           a.dictionaryStrength == b.dictionaryStrength &&
           a.recognitionPolicy == b.recognitionPolicy &&
           a.liveRecognitionProfile == b.liveRecognitionProfile;
}

void encode(JSONEncoder& encoder, const MeetingTranscriptionConfiguration& value) {
    encoder.field("asrModelID", value.asrModelID);
    encoder.field("language", value.language);
    encoder.field("dictionary", value.dictionary);
    encoder.field("vocabularyPolicy", value.vocabularyPolicy);
    encoder.field("dictionaryStrength", value.dictionaryStrength);
    encoder.field("recognitionPolicy", value.recognitionPolicy);
    encoder.field("liveRecognitionProfile", value.liveRecognitionProfile);
}

void decode(const JSONDecoder& decoder, MeetingTranscriptionConfiguration& value) {
    decoder.field("asrModelID", value.asrModelID);
    decoder.field("language", value.language);
    decoder.field("dictionary", value.dictionary);
    decoder.field("vocabularyPolicy", value.vocabularyPolicy);
    decoder.field("dictionaryStrength", value.dictionaryStrength);
    decoder.field("recognitionPolicy", value.recognitionPolicy);
    decoder.field("liveRecognitionProfile", value.liveRecognitionProfile);
}

} // namespace vell

std::size_t std::hash<vell::MeetingTranscriptionConfiguration>::operator()(
    const vell::MeetingTranscriptionConfiguration& value) const {
    return vell::hashValues(value.asrModelID, value.language, value.dictionary,
                            value.vocabularyPolicy, value.dictionaryStrength,
                            value.recognitionPolicy, value.liveRecognitionProfile);
}
