#pragma once

// What one recording-analysis run returns to its caller, and the steps it reports while it
// works. Immutable values; progress goes to the caller's callback from the run's own tasks.

#include "VellCore/Meeting/SpeakerTurn.hpp"
#include "VellCore/MeetingCapture/MeetingStageFailure.hpp"
#include "VellCore/Models/ModelPreparationProgress.hpp"
#include "VellCore/Pipeline/RecordingAnalysisExecutionPlan.hpp"
#include "VellCore/Records/DictionaryReplacement.hpp"
#include "VellCore/Records/TranscriptArtifact.hpp"

#include <optional>
#include <utility>
#include <vector>

namespace vell {

struct RecordingAnalysisOutput {
    // The plan the run followed.
    RecordingAnalysisExecutionPlan plan;
    TranscriptArtifact transcript;
    // The dictionary substitutions applied to the transcript.
    std::vector<DictionaryReplacement> replacements;
    // Empty when speakers were not separated.
    std::vector<SpeakerTurn> speakerTurns;
    // Why speaker separation failed; absent when it succeeded or did not run.
    std::optional<MeetingStageFailure> speakerFailure;
};

class RecordingAnalysisProgress {
public:
    enum class Case {
        preparingASR,         // the recognition model is being prepared
        preparingDiarization, // the speaker-separation model is being prepared
        validatingAudio,      // the recording and the dictionary revision are being checked
        transcribing,
        diarizing,
        completed,
    };

    static RecordingAnalysisProgress preparingASR(ModelPreparationProgress progress) {
        return RecordingAnalysisProgress(Case::preparingASR, std::move(progress));
    }
    static RecordingAnalysisProgress preparingDiarization(ModelPreparationProgress progress) {
        return RecordingAnalysisProgress(Case::preparingDiarization, std::move(progress));
    }
    static RecordingAnalysisProgress validatingAudio() { return {Case::validatingAudio, {}}; }
    static RecordingAnalysisProgress transcribing() { return {Case::transcribing, {}}; }
    static RecordingAnalysisProgress diarizing() { return {Case::diarizing, {}}; }
    static RecordingAnalysisProgress completed() { return {Case::completed, {}}; }

    Case progressCase() const { return case_; }
    // The model's own preparation progress for the two preparing cases; absent otherwise.
    const std::optional<ModelPreparationProgress>& preparation() const { return preparation_; }

private:
    RecordingAnalysisProgress(Case progressCase,
                              std::optional<ModelPreparationProgress> preparation)
        : case_(progressCase), preparation_(std::move(preparation)) {}

    Case case_;
    std::optional<ModelPreparationProgress> preparation_;
};

} // namespace vell
