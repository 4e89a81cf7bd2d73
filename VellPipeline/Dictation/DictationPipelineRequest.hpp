#pragma once

// The arguments of one dictation, as the app model captured them when the dictation began: what
// the pipeline is asked to process or analyse. Kept apart from the pipeline so that callers
// need not see the pipeline itself.

#include "VellCore/Concurrency/Task.hpp"
#include "VellCore/Dictation/DictationPipelineOutput.hpp"
#include "VellCore/Dictation/DictationStyle.hpp"
#include "VellCore/Dictation/PinnedASRSession.hpp"
#include "VellCore/Dictation/VocabularyPolicy.hpp"
#include "VellCore/Records/CapturedAudioArtifact.hpp"
#include "VellCore/Records/TranscriptArtifact.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vell {

class ASREngine;
class DictationCleanupEngine;
class SnippetExpander;

using PipelineProgressHandler = std::function<void(const PipelineProgress&)>;

// The arguments of one dictation, as the app model captured them when the dictation began.
struct DictationPipelineRequest {
    CapturedAudioArtifact audio;
    // The recognition engine of the selected model; its descriptor's id is "the model".
    std::shared_ptr<ASREngine> engine;
    VocabularyPolicy vocabularyPolicy = VocabularyPolicy::disabled;
    DictionaryStrength dictionaryStrength = DictionaryStrength::balanced();
    std::optional<std::string> transcriptionLanguage;
    // The session prepared for this dictation, with the dictionary it was prepared with.
    std::optional<PinnedASRSession> preparedSession;
    // Text recognised progressively for this recording; when present the recording is neither
    // speech-checked nor recognised again.
    std::optional<TranscriptArtifact> recognizedTranscript;
    DictationStyle dictationStyle = DictationStyle::none;
    // Absent when the clean-up model is not loaded or not installed.
    std::shared_ptr<DictationCleanupEngine> cleanupEngine;
    // Resolves when the clean-up model has finished loading.
    std::function<Task<void>()> cleanupPreparation;
    std::string cleanupModelID;
    std::string cleanupModelRevision;
    std::shared_ptr<const SnippetExpander> snippets;
    PipelineProgressHandler progress;
};

} // namespace vell
