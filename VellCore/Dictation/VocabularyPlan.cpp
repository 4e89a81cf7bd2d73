#include "VellCore/Dictation/VocabularyPlan.hpp"

#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Records/RecordHashing.hpp"

namespace vell {

bool operator==(const VocabularyPlan& a, const VocabularyPlan& b) {
    return text::canonicallyEqual(a.modelID, b.modelID) &&
           text::canonicallyEqual(a.dictionaryRevision, b.dictionaryRevision) &&
           a.termCount == b.termCount && a.policy == b.policy &&
           a.dictionaryStrength == b.dictionaryStrength && a.mechanism == b.mechanism &&
           a.encoderReuse == b.encoderReuse &&
           records_detail::textsEqual(a.resourceModelID, b.resourceModelID) &&
           text::canonicallyEqual(a.reason, b.reason) &&
           a.preparationDuration == b.preparationDuration && a.inputTerms == b.inputTerms;
}

void encode(JSONEncoder& encoder, const VocabularyPlan& plan) {
    encoder.field("modelID", plan.modelID);
    encoder.field("dictionaryRevision", plan.dictionaryRevision);
    encoder.field("termCount", plan.termCount);
    encoder.field("policy", plan.policy);
    encoder.field("dictionaryStrength", plan.dictionaryStrength);
    encoder.field("mechanism", plan.mechanism);
    encoder.field("encoderReuse", plan.encoderReuse);
    encoder.field("resourceModelID", plan.resourceModelID);
    encoder.field("reason", plan.reason);
    encoder.field("preparationDuration", plan.preparationDuration);
    encoder.field("inputTerms", plan.inputTerms);
}

void decode(const JSONDecoder& decoder, VocabularyPlan& plan) {
    decoder.field("modelID", plan.modelID);
    decoder.field("dictionaryRevision", plan.dictionaryRevision);
    decoder.field("termCount", plan.termCount);
    decoder.field("policy", plan.policy);
    decoder.field("dictionaryStrength", plan.dictionaryStrength);
    decoder.field("mechanism", plan.mechanism);
    decoder.field("encoderReuse", plan.encoderReuse);
    decoder.field("resourceModelID", plan.resourceModelID);
    decoder.field("reason", plan.reason);
    decoder.field("preparationDuration", plan.preparationDuration);
    decoder.field("inputTerms", plan.inputTerms);
}

} // namespace vell

std::size_t std::hash<vell::VocabularyPlan>::operator()(
    const vell::VocabularyPlan& plan) const noexcept {
    return vell::records_detail::ValueHasher()
        .text(plan.modelID)
        .text(plan.dictionaryRevision)
        .value(plan.termCount)
        .value(plan.policy)
        .optional(plan.dictionaryStrength)
        .value(plan.mechanism)
        .value(plan.encoderReuse)
        .optional(plan.resourceModelID)
        .text(plan.reason)
        .real(plan.preparationDuration)
        .optional(plan.inputTerms)
        .result();
}
