#pragma once

#include "VellCore/Dictation/VocabularyPlan.hpp"
#include "VellCore/Foundation/Date.hpp"
#include "VellCore/JSON/JSONFwd.hpp"
#include "VellCore/Pipeline/PipelineStageKind.hpp"
#include "VellCore/Records/Identifiers.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vell {

// What one after-capture analysis of a recording does and with which models: made once per run
// (fresh `id`, the current time as `createdAt`), returned with the result and stored whole in
// the meeting analysis record, so its JSON form must read back exactly. Identified by `id`.
struct RecordingAnalysisExecutionPlan {
    PipelineRunID id;
    // The session of the analysed audio.
    SessionID sessionID;
    std::string asrModelID;
    // Absent when speakers are not separated.
    std::optional<std::string> diarizationModelID;
    std::string dictionaryRevision;
    // A vocabulary mechanism of the recognition model was in use for the dictionary.
    bool nativeVocabularyEnabled = false;
    std::optional<VocabularyPlan> vocabularyPlan;
    // The stages in the order the run performs them.
    std::vector<PipelineStageKind> stages;
    Date createdAt;

    RecordingAnalysisExecutionPlan() = default;
    // A new plan: its stages are derived (see `stagesFor`).
    RecordingAnalysisExecutionPlan(PipelineRunID id, SessionID sessionID, std::string asrModelID,
                                   std::optional<std::string> diarizationModelID,
                                   std::string dictionaryRevision, bool nativeVocabularyEnabled,
                                   std::optional<VocabularyPlan> vocabularyPlan, Date createdAt);

    // Keeping the audio, finding speech and recognising it; then separating speakers when a
    // diarization model is named (even by the empty text). Nothing else affects the list.
    static std::vector<PipelineStageKind>
    stagesFor(const std::optional<std::string>& diarizationModelID);

    // All nine fields; texts by canonical equivalence.
    friend bool operator==(const RecordingAnalysisExecutionPlan& a,
                           const RecordingAnalysisExecutionPlan& b);
};

// Keys are the field names; "diarizationModelID" and "vocabularyPlan" only when present, the
// others required. Stored stages are kept as they stand (never derived again); a stage name this
// build does not know is skipped, an element that is not text fails.
void encode(JSONEncoder& encoder, const RecordingAnalysisExecutionPlan& plan);
void decode(const JSONDecoder& decoder, RecordingAnalysisExecutionPlan& plan);

} // namespace vell

template <> struct std::hash<vell::RecordingAnalysisExecutionPlan> {
    std::size_t operator()(const vell::RecordingAnalysisExecutionPlan& plan) const noexcept;
};
