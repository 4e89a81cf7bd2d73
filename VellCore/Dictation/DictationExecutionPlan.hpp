#pragma once

#include "VellCore/Dictation/DictationStyle.hpp"
#include "VellCore/Dictation/VocabularyPlan.hpp"
#include "VellCore/Foundation/Date.hpp"
#include "VellCore/JSON/JSONFwd.hpp"
#include "VellCore/Pipeline/PipelineStageKind.hpp"
#include "VellCore/Records/Identifiers.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vell {

// What one dictation run does and with which models, written down before the work starts and
// returned with the result. Identified by `id`.
struct DictationExecutionPlan {
    PipelineRunID id;
    // The dictation session that produced the audio.
    SessionID sessionID;
    std::string asrModelID;
    // Revision of the dictionary snapshot the run uses.
    std::string dictionaryRevision;
    // The recognition model applies the dictionary itself.
    bool nativeVocabularyEnabled = false;
    std::optional<VocabularyPlan> vocabularyPlan;
    // The style of the run (`none` when the dictation's style is unavailable).
    std::optional<DictationStyle> dictationStyle;
    // Present exactly when clean-up is among the stages.
    std::optional<std::string> cleanupModelID;
    // The stages in the order the run performs them.
    std::vector<PipelineStageKind> stages;
    Date createdAt;

    // What the pipeline knows when it plans a run.
    struct Inputs {
        SessionID sessionID;
        std::string asrModelID;
        std::string dictionaryRevision;
        // The vocabulary plan of the prepared recognition session.
        std::optional<VocabularyPlan> vocabularyPlan;
        // The dictation's resolved style.
        DictationStyle style = DictationStyle::none;
        std::optional<std::string> transcriptionLanguage;
        // The whole recognised text is the trigger of a snippet: it is expanded, not restyled.
        bool textIsSnippetTrigger = false;
        std::string cleanupModelID;
    };

    // A new run's plan: the style of the run is the dictation's style when available for the
    // language, else `none`; clean-up is planned when that style is not `none` and the text is
    // not a snippet trigger; native vocabulary is on when the vocabulary mechanism is not `none`.
    static DictationExecutionPlan planned(const Inputs& inputs, PipelineRunID id, Date createdAt);

    // Keeping the audio, finding speech, recognising it, clean-up when planned, delivering.
    static std::vector<PipelineStageKind> stagesFor(bool cleanupPlanned);

    friend bool operator==(const DictationExecutionPlan& a, const DictationExecutionPlan& b);
};

// Keys are the field names; "vocabularyPlan", "dictationStyle" and "cleanupModelID" only when
// present, the others required. An unknown stage or style fails the whole plan.
void encode(JSONEncoder& encoder, const DictationExecutionPlan& plan);
void decode(const JSONDecoder& decoder, DictationExecutionPlan& plan);

} // namespace vell

template <> struct std::hash<vell::DictationExecutionPlan> {
    std::size_t operator()(const vell::DictationExecutionPlan& plan) const noexcept;
};
