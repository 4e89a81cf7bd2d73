#pragma once

// Turns one finished dictation recording into a `DictationPipelineOutput`: the speech check (or
// a transcript already recognised while the user spoke, accepted only when its identity matches
// the recording), recognition on the session pinned for the dictation or a new one, trimming, a
// whole-utterance snippet or the style clean-up, inline snippets, the plan and the history
// record, and the history write. `analyze` and `commit` are the two halves of `process`, so the
// slow half can run on a checkpoint recording before the final one exists.
//
// Threading: an actor with no mutable state; one instance for the life of the process. Any
// task may call it; `progress` is called from the pipeline's executor and from wherever the
// engine, the session or the clean-up model report, so it must be safe from any thread.

#include "VellCore/Concurrency/Clock.hpp"
#include "VellCore/Concurrency/SerialExecutor.hpp"
#include "VellCore/Dictation/DictationPipelineOutput.hpp"
#include "VellCore/Dictation/DictationStyle.hpp"
#include "VellCore/Dictation/PinnedASRSession.hpp"
#include "VellCore/Dictation/VocabularyPolicy.hpp"
#include "VellCore/Protocols/Actor.hpp"
#include "VellPipeline/Dictation/DictationPipelineRequest.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vell {

class ASREngine;
class DictationCleanupEngine;
class DictionaryStoring;
class HistoryStoring;
class SnippetExpander;
class VoiceActivityDetecting;

class DictationPipeline final : public Actor {
public:
    // `wallClock` dates plans and records and times the clean-up step (a wall clock: seconds
    // since 2001-01-01).
    DictationPipeline(DictionaryStoring& dictionaryStore, HistoryStoring& historyStore,
                      VoiceActivityDetecting& voiceActivityDetector, Clock& wallClock);

    Executor& executor() override { return executor_; }

    // The analysis phase followed by the commit phase on the same recording.
    Task<DictationPipelineOutput> process(DictationPipelineRequest request);
    // The analysis phase alone: never touches the history store.
    Task<DictationPipelineOutput> analyze(DictationPipelineRequest request);
    // The commit phase alone: rebinds the analysed record to `audio` (any recording of the
    // same capture session) and offers it to the history store, unless this output was saved
    // before, which is returned as it is.
    Task<DictationPipelineOutput> commit(DictationPipelineOutput output,
                                         CapturedAudioArtifact audio,
                                         PipelineProgressHandler progress);

private:
    Task<DictationPipelineOutput> analysis(DictationPipelineRequest request);
    Task<DictationPipelineOutput> commitPhase(DictationPipelineOutput output,
                                              CapturedAudioArtifact audio,
                                              PipelineProgressHandler progress);

    DictionaryStoring& dictionaryStore_;
    HistoryStoring& historyStore_;
    VoiceActivityDetecting& voiceActivityDetector_;
    Clock& wallClock_;
    SerialExecutor executor_;
};

} // namespace vell
