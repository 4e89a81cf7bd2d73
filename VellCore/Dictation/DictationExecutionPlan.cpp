#include "VellCore/Dictation/DictationExecutionPlan.hpp"

#include "VellCore/Dictation/DictationStyleRules.hpp"
#include "VellCore/Foundation/RecordValues.hpp"
#include "VellCore/JSON/JSON.hpp"

#include <utility>

namespace vell {

std::vector<PipelineStageKind> DictationExecutionPlan::stagesFor(bool cleanupPlanned) {
    std::vector<PipelineStageKind> stages{PipelineStageKind::persistAudio,
                                          PipelineStageKind::voiceActivityDetection,
                                          PipelineStageKind::automaticSpeechRecognition};
    if (cleanupPlanned) {
        stages.push_back(PipelineStageKind::dictationCleanup);
    }
    stages.push_back(PipelineStageKind::textInsertion);
    return stages;
}

DictationExecutionPlan DictationExecutionPlan::planned(const Inputs& inputs, PipelineRunID id,
                                                       Date createdAt) {
    const std::optional<std::string_view> language =
        inputs.transcriptionLanguage
            ? std::optional<std::string_view>(*inputs.transcriptionLanguage)
            : std::nullopt;
    const DictationStyle style =
        isAvailable(inputs.style, language) ? inputs.style : DictationStyle::none;
    const bool cleanup = style != DictationStyle::none && !inputs.textIsSnippetTrigger;

    DictationExecutionPlan plan;
    plan.id = id;
    plan.sessionID = inputs.sessionID;
    plan.asrModelID = inputs.asrModelID;
    plan.dictionaryRevision = inputs.dictionaryRevision;
    plan.nativeVocabularyEnabled =
        inputs.vocabularyPlan && inputs.vocabularyPlan->mechanism != VocabularyMechanism::none;
    plan.vocabularyPlan = inputs.vocabularyPlan;
    plan.dictationStyle = style;
    if (cleanup) {
        plan.cleanupModelID = inputs.cleanupModelID;
    }
    plan.stages = stagesFor(cleanup);
    plan.createdAt = createdAt;
    return plan;
}

bool operator==(const DictationExecutionPlan& a, const DictationExecutionPlan& b) {
    return a.id == b.id && a.sessionID == b.sessionID && equalValues(a.asrModelID, b.asrModelID) &&
           equalValues(a.dictionaryRevision, b.dictionaryRevision) &&
           a.nativeVocabularyEnabled == b.nativeVocabularyEnabled &&
           a.vocabularyPlan == b.vocabularyPlan && a.dictationStyle == b.dictationStyle &&
           equalValues(a.cleanupModelID, b.cleanupModelID) && a.stages == b.stages &&
           a.createdAt == b.createdAt;
}

void encode(JSONEncoder& encoder, const DictationExecutionPlan& plan) {
    encoder.field("id", plan.id);
    encoder.field("sessionID", plan.sessionID);
    encoder.field("asrModelID", plan.asrModelID);
    encoder.field("dictionaryRevision", plan.dictionaryRevision);
    encoder.field("nativeVocabularyEnabled", plan.nativeVocabularyEnabled);
    encoder.field("vocabularyPlan", plan.vocabularyPlan);
    encoder.field("dictationStyle", plan.dictationStyle);
    encoder.field("cleanupModelID", plan.cleanupModelID);
    encoder.field("stages", plan.stages);
    encoder.field("createdAt", plan.createdAt);
}

void decode(const JSONDecoder& decoder, DictationExecutionPlan& plan) {
    DictationExecutionPlan result;
    decoder.field("id", result.id);
    decoder.field("sessionID", result.sessionID);
    decoder.field("asrModelID", result.asrModelID);
    decoder.field("dictionaryRevision", result.dictionaryRevision);
    decoder.field("nativeVocabularyEnabled", result.nativeVocabularyEnabled);
    decoder.field("vocabularyPlan", result.vocabularyPlan);
    decoder.field("dictationStyle", result.dictationStyle);
    decoder.field("cleanupModelID", result.cleanupModelID);
    decoder.field("stages", result.stages);
    decoder.field("createdAt", result.createdAt);
    plan = std::move(result);
}

} // namespace vell

std::size_t std::hash<vell::DictationExecutionPlan>::operator()(
    const vell::DictationExecutionPlan& plan) const noexcept {
    // The identifier alone keeps the hash consistent with equality and cheap.
    return std::hash<vell::PipelineRunID>{}(plan.id);
}
