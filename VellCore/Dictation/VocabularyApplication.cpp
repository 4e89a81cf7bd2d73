#include "VellCore/Dictation/VocabularyApplication.hpp"

#include "VellCore/Foundation/RecordValues.hpp"
#include "VellCore/JSON/JSON.hpp"

namespace vell {
namespace {
using S = VocabularyApplicationState;
} // namespace

void encode(JSONEncoder& encoder, const VocabularyTiming& timing) {
    encoder.field("preparationDuration", timing.preparationDuration);
    encoder.field("inferenceDuration", timing.inferenceDuration);
    encoder.field("rescoringDuration", timing.rescoringDuration);
}
void decode(const JSONDecoder& decoder, VocabularyTiming& timing) {
    decoder.field("preparationDuration", timing.preparationDuration);
    decoder.field("inferenceDuration", timing.inferenceDuration);
    decoder.field("rescoringDuration", timing.rescoringDuration);
}

bool operator==(const AcousticVocabularyReplacement& a, const AcousticVocabularyReplacement& b) {
    return equalValues(a.original, b.original) && equalValues(a.replacement, b.replacement);
}

void encode(JSONEncoder& encoder, const AcousticVocabularyReplacement& replacement) {
    encoder.field("original", replacement.original);
    encoder.field("replacement", replacement.replacement);
}
void decode(const JSONDecoder& decoder, AcousticVocabularyReplacement& replacement) {
    decoder.field("original", replacement.original);
    decoder.field("replacement", replacement.replacement);
}

bool operator==(const VocabularyApplication& a, const VocabularyApplication& b) {
    return a.plan == b.plan && a.state == b.state && equalValues(a.appliedTerms, b.appliedTerms) &&
           equalValues(a.matchedTerms, b.matchedTerms) && a.timing == b.timing &&
           equalValues(a.message, b.message) &&
           equalValues(a.failedResourceModelID, b.failedResourceModelID) &&
           a.acousticReplacements == b.acousticReplacements;
}

void encode(JSONEncoder& encoder, const VocabularyApplication& application) {
    encoder.field("plan", application.plan);
    encoder.field("state", application.state);
    encoder.field("appliedTerms", application.appliedTerms);
    encoder.field("matchedTerms", application.matchedTerms);
    encoder.field("timing", application.timing);
    encoder.field("message", application.message);
    encoder.field("failedResourceModelID", application.failedResourceModelID);
    encoder.field("acousticReplacements", application.acousticReplacements);
}

void decode(const JSONDecoder& decoder, VocabularyApplication& application) {
    decoder.field("plan", application.plan);
    decoder.field("state", application.state);
    decoder.field("appliedTerms", application.appliedTerms);
    decoder.field("matchedTerms", application.matchedTerms);
    decoder.field("timing", application.timing);
    decoder.field("message", application.message);
    decoder.field("failedResourceModelID", application.failedResourceModelID);
    decoder.field("acousticReplacements", application.acousticReplacements);
}

} // namespace vell

std::size_t
std::hash<vell::VocabularyTiming>::operator()(const vell::VocabularyTiming& timing) const noexcept {
    return vell::hashValues(timing.preparationDuration, timing.inferenceDuration,
                            timing.rescoringDuration);
}

std::size_t std::hash<vell::AcousticVocabularyReplacement>::operator()(
    const vell::AcousticVocabularyReplacement& replacement) const noexcept {
    return vell::hashValues(replacement.original, replacement.replacement);
}

std::size_t std::hash<vell::VocabularyApplication>::operator()(
    const vell::VocabularyApplication& application) const noexcept {
    return vell::hashValues(application.plan, application.state, application.appliedTerms,
                            application.matchedTerms, application.timing, application.message,
                            application.failedResourceModelID, application.acousticReplacements);
}
