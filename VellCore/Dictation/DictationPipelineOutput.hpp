#pragma once

// The result of one dictation run, what happened to its history entry, and the progress a run
// reports while it works. Immutable values; progress may be reported from the pipeline's own
// executor and the receiver moves it to the main thread.

#include "VellCore/Diagnostics/DiagnosticCause.hpp"
#include "VellCore/Dictation/DictationCleanupError.hpp"
#include "VellCore/Dictation/DictationExecutionPlan.hpp"
#include "VellCore/Models/ModelPreparationProgress.hpp"
#include "VellCore/Records/DictationRecord.hpp"
#include "VellCore/Records/DictionaryReplacement.hpp"
#include "VellCore/Records/TranscriptArtifact.hpp"

#include <optional>
#include <string>
#include <vector>

namespace vell {

class DictationHistoryPersistence {
public:
    enum class Case { failed, notAttempted, saved };

    // Storing the entry failed with the error's readable description.
    static DictationHistoryPersistence failed(std::string message) {
        return DictationHistoryPersistence(Case::failed, std::move(message));
    }
    static DictationHistoryPersistence notAttempted() {
        return DictationHistoryPersistence(Case::notAttempted, {});
    }
    static DictationHistoryPersistence saved() {
        return DictationHistoryPersistence(Case::saved, {});
    }

    Case persistenceCase() const { return case_; }
    // The failure's message; empty for the other cases.
    const std::string& message() const { return message_; }

    friend bool operator==(const DictationHistoryPersistence&,
                           const DictationHistoryPersistence&) = default;

private:
    DictationHistoryPersistence(Case persistenceCase, std::string message)
        : case_(persistenceCase), message_(std::move(message)) {}

    Case case_;
    std::string message_;
};

// The cause recorded for a failed history write: the error's own classification, or an
// expected outcome without domain or code when the error has none.
DiagnosticCause historyFailureCause(const std::optional<DiagnosticCause>& classification);

struct DictationPipelineOutput {
    DictationExecutionPlan plan;
    TranscriptArtifact transcript;
    // The text to deliver, after snippets and clean-up.
    std::string finalText;
    std::vector<DictionaryReplacement> replacements;
    DictationRecord record;
    DictationHistoryPersistence historyPersistence;
    std::optional<DictationCleanupFailureReason> cleanupFailureReason;
    std::optional<DiagnosticCause> historyFailureCause;
    std::optional<DiagnosticCause> cleanupFailureCause;
};

class PipelineProgress {
public:
    enum class Case { preparingModel, cleaning, validatingAudio, transcribing, saving };

    static PipelineProgress preparingModel(ModelPreparationProgress progress) {
        return PipelineProgress(Case::preparingModel, std::move(progress));
    }
    // With the clean-up model's preparation progress when it has to be prepared first.
    static PipelineProgress cleaning(std::optional<ModelPreparationProgress> progress = {}) {
        return PipelineProgress(Case::cleaning, std::move(progress));
    }
    static PipelineProgress validatingAudio() {
        return PipelineProgress(Case::validatingAudio, {});
    }
    static PipelineProgress transcribing() { return PipelineProgress(Case::transcribing, {}); }
    static PipelineProgress saving() { return PipelineProgress(Case::saving, {}); }

    Case progressCase() const { return case_; }
    const std::optional<ModelPreparationProgress>& preparation() const { return preparation_; }

private:
    PipelineProgress(Case progressCase, std::optional<ModelPreparationProgress> preparation)
        : case_(progressCase), preparation_(std::move(preparation)) {}

    Case case_;
    std::optional<ModelPreparationProgress> preparation_;
};

} // namespace vell
