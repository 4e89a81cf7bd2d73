#include "VellCore/Pipeline/RecordingAnalysisExecutionPlan.hpp"

#include "VellCore/Foundation/RecordValues.hpp"
#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Text/Normalization.hpp"

#include <utility>

namespace vell {

RecordingAnalysisExecutionPlan::RecordingAnalysisExecutionPlan(
    PipelineRunID id, SessionID sessionID, std::string asrModelID,
    std::optional<std::string> diarizationModelID, std::string dictionaryRevision,
    bool nativeVocabularyEnabled, std::optional<VocabularyPlan> vocabularyPlan, Date createdAt)
    : id(id), sessionID(sessionID), asrModelID(std::move(asrModelID)),
      diarizationModelID(std::move(diarizationModelID)),
      dictionaryRevision(std::move(dictionaryRevision)),
      nativeVocabularyEnabled(nativeVocabularyEnabled), vocabularyPlan(std::move(vocabularyPlan)),
      stages(stagesFor(this->diarizationModelID)), createdAt(createdAt) {}

std::vector<PipelineStageKind>
RecordingAnalysisExecutionPlan::stagesFor(const std::optional<std::string>& diarizationModelID) {
    std::vector<PipelineStageKind> stages{PipelineStageKind::persistAudio,
                                          PipelineStageKind::voiceActivityDetection,
                                          PipelineStageKind::automaticSpeechRecognition};
    if (diarizationModelID) {
        stages.push_back(PipelineStageKind::speakerDiarization);
    }
    return stages;
}

bool operator==(const RecordingAnalysisExecutionPlan& a, const RecordingAnalysisExecutionPlan& b) {
    return a.id == b.id && a.sessionID == b.sessionID &&
           text::canonicallyEqual(a.asrModelID, b.asrModelID) &&
           equalValues(a.diarizationModelID, b.diarizationModelID) &&
           text::canonicallyEqual(a.dictionaryRevision, b.dictionaryRevision) &&
           a.nativeVocabularyEnabled == b.nativeVocabularyEnabled &&
           a.vocabularyPlan == b.vocabularyPlan && a.stages == b.stages &&
           a.createdAt == b.createdAt;
}

void encode(JSONEncoder& encoder, const RecordingAnalysisExecutionPlan& plan) {
    encoder.field("id", plan.id);
    encoder.field("sessionID", plan.sessionID);
    encoder.field("asrModelID", plan.asrModelID);
    encoder.field("diarizationModelID", plan.diarizationModelID);
    encoder.field("dictionaryRevision", plan.dictionaryRevision);
    encoder.field("nativeVocabularyEnabled", plan.nativeVocabularyEnabled);
    encoder.field("vocabularyPlan", plan.vocabularyPlan);
    encoder.field("stages", plan.stages);
    encoder.field("createdAt", plan.createdAt);
}

void decode(const JSONDecoder& decoder, RecordingAnalysisExecutionPlan& plan) {
    RecordingAnalysisExecutionPlan result;
    decoder.field("id", result.id);
    decoder.field("sessionID", result.sessionID);
    decoder.field("asrModelID", result.asrModelID);
    decoder.field("diarizationModelID", result.diarizationModelID);
    decoder.field("dictionaryRevision", result.dictionaryRevision);
    decoder.field("nativeVocabularyEnabled", result.nativeVocabularyEnabled);
    decoder.field("vocabularyPlan", result.vocabularyPlan);
    // Names written by a newer build are dropped rather than failing the whole record.
    const JSONDecoder stages = decoder.child("stages");
    const std::size_t count = stages.count();
    for (std::size_t i = 0; i < count; ++i) {
        const std::string name = stages.element(i).decodeString();
        if (const auto kind = fromRawValue<PipelineStageKind>(name)) {
            result.stages.push_back(*kind);
        }
    }
    decoder.field("createdAt", result.createdAt);
    plan = std::move(result);
}

} // namespace vell

std::size_t std::hash<vell::RecordingAnalysisExecutionPlan>::operator()(
    const vell::RecordingAnalysisExecutionPlan& plan) const noexcept {
    return vell::hashValues(plan.id, plan.sessionID, plan.asrModelID, plan.diarizationModelID,
                            plan.dictionaryRevision, plan.nativeVocabularyEnabled,
                            plan.vocabularyPlan, plan.stages, plan.createdAt);
}
