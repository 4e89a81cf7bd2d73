#include "VellCore/Dictation/VocabularyPlan.hpp"

#include "VellCore/Foundation/RecordValues.hpp"
#include "VellCore/JSON/JSON.hpp"

namespace vell {

bool operator==(const VocabularyPlan& a, const VocabularyPlan& b) {
    return equalValues(a.modelID, b.modelID) &&
           equalValues(a.dictionaryRevision, b.dictionaryRevision) && a.termCount == b.termCount &&
           a.policy == b.policy && a.dictionaryStrength == b.dictionaryStrength &&
           a.mechanism == b.mechanism && a.encoderReuse == b.encoderReuse &&
           equalValues(a.resourceModelID, b.resourceModelID) && equalValues(a.reason, b.reason) &&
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

std::size_t
std::hash<vell::VocabularyPlan>::operator()(const vell::VocabularyPlan& plan) const noexcept {
    return vell::hashValues(plan.modelID, plan.dictionaryRevision, plan.termCount, plan.policy,
                            plan.dictionaryStrength, plan.mechanism, plan.encoderReuse,
                            plan.resourceModelID, plan.reason, plan.preparationDuration,
                            plan.inputTerms);
}
