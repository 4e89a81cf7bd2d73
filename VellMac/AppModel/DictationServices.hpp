#pragma once

// What the dictation road of the app model calls around it: the recorder, the pipeline, the
// progressive recognition, the launcher's voice capture, text delivery and the few questions it
// asks other features (the dictionary for a capture, whether the selected model may record, where
// a model is installed). Each is a narrow seam so the road runs over fakes in tests and over the
// real services in the application. Main thread unless a member says otherwise.

#include "VellCore/Concurrency/Task.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/Dictation/DictationPipelineOutput.hpp"
#include "VellCore/Dictation/DictationStyle.hpp"
#include "VellCore/Dictation/DictionarySnapshot.hpp"
#include "VellCore/Dictation/PinnedASRSession.hpp"
#include "VellCore/Dictation/VocabularyPolicy.hpp"
#include "VellCore/Foundation/UUID.hpp"
#include "VellCore/Records/CapturedAudioArtifact.hpp"
#include "VellCore/Records/TranscriptArtifact.hpp"
#include "VellMac/Dictation/DictationDeliveryFeedback.hpp"
#include "VellPipeline/Dictation/DictationPipelineRequest.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vell {

class ASREngine;
class DictationCleanupEngine;
class ScreenContextProviding;
struct ScreenContextTarget;
class SnippetExpander;
class TextDelivering;
struct CapturedPCMFrame;

// The dictation recorder: one recording at a time, with a rescue checkpoint on request.
class DictationRecording {
public:
    using SampleHandler = std::function<void(const CapturedPCMFrame&)>;
    virtual ~DictationRecording() = default;
    // Ends once the microphone is being written; gives the recording's session.
    virtual Task<SessionID> start(std::optional<std::string> deviceUID, SampleHandler sampleHandler,
                                  bool enableRescueCheckpoint) = 0;
    // Closes the audio up to now into a file of its own while the recording goes on.
    virtual Task<CapturedAudioArtifact> checkpointForSpeculativeTranscription() = 0;
    // Moves the checkpoint over the recording's file; throws when it cannot.
    virtual CapturedAudioArtifact promoteCheckpoint(const CapturedAudioArtifact& checkpoint,
                                                    const CapturedAudioArtifact& recording) = 0;
    virtual Task<CapturedAudioArtifact> stop() = 0;
    virtual void cancel() = 0;
    // 0…1.
    virtual float normalizedLevel() = 0;
};

// The arguments of one pipeline run.
using DictationRunRequest = DictationPipelineRequest;

// The dictation pipeline as the road calls it; any thread may call it.
class DictationProcessing {
public:
    virtual ~DictationProcessing() = default;
    virtual Task<DictationPipelineOutput> process(DictationRunRequest request) = 0;
    virtual Task<DictationPipelineOutput> analyze(DictationRunRequest request) = 0;
    virtual Task<DictationPipelineOutput>
    commit(DictationPipelineOutput output, CapturedAudioArtifact audio,
           std::function<void(const PipelineProgress&)> progress) = 0;
};

// Recognition while the user speaks. `receive` runs on the capture thread.
class ProgressiveRecognizing {
public:
    virtual ~ProgressiveRecognizing() = default;
    virtual void receive(const CapturedPCMFrame& frame) = 0;
    virtual Task<std::optional<TranscriptArtifact>> finish(CapturedAudioArtifact audio) = 0;
    virtual Task<void> cancel(bool discardAudio) = 0;
};

// What a progressive recognition of one dictation is made from.
struct ProgressiveRecognitionRequest {
    std::string modelID;
    std::shared_ptr<ASREngine> engine;
    TaskHandle<PinnedASRSession> preparedSession;
    // Seals the screen vocabulary, then gives the dictation's session.
    std::function<Task<PinnedASRSession>()> recognitionSession;
    DictionarySnapshot dictionary;
    VocabularyPolicy vocabularyPolicy = VocabularyPolicy::disabled;
    DictionaryStrength dictionaryStrength = DictionaryStrength::balanced();
    std::string language;
    // Logs the finish's figures.
    std::function<void(const std::string& detail)> logMetrics;
};

// The launcher's voice capture, as far as dictation drives it.
class DictationCommandCapture {
public:
    enum class State { idle, listening, running, performing, result };
    virtual ~DictationCommandCapture() = default;
    virtual State state() const = 0;
    virtual bool isSaving() const = 0;
    // A request identifier, or none when the launcher takes no voice query now.
    virtual std::optional<UUID> beginCapture() = 0;
    virtual void finishCapture(const UUID& request) = 0;
    virtual void cancel() = 0;
    virtual void captureFailed(const std::string& message, const UUID& request) = 0;
    virtual Task<void> route(std::string text, UUID request, std::optional<URL> audioURL,
                             std::string primaryTranscript) = 0;
    virtual std::vector<std::string> recognitionPhrases() const = 0;
    virtual std::vector<std::string> recognitionApplicationTerms() const = 0;
    // Whether the application shows a modal window (Escape then belongs to it).
    virtual bool modalWindowIsOpen() const { return false; }
};

// The dictionary frozen for one capture.
struct DictionaryCapture {
    DictionarySnapshot snapshot = DictionarySnapshot::empty();
    bool readFailed = false;
};

// Everything the dictation road is given at construction; an empty hook means the default named.
struct DictationServices {
    std::shared_ptr<DictationRecording> recorder;
    std::shared_ptr<DictationProcessing> pipeline;
    std::shared_ptr<TextDelivering> textInserter;
    // The trace of the latest delivery ("" when the deliverer keeps none).
    std::function<std::string()> deliveryTrace;
    // Empty: the empty dictionary, read without failure.
    std::function<Task<DictionaryCapture>()> dictionarySnapshotForCapture;
    // Whether the model may record now; a refusal has already shown its text. Empty: admits.
    std::function<Task<bool>(std::string modelID, std::string language)> captureGateAdmits;
    // The bundle identifier of the frontmost application other than this one.
    std::function<std::optional<std::string>()> frontmostExternalApplication;
    std::function<bool(const std::string& modelID)> isModelInstalled;
    // The installed folder of a packaged model; none for an unknown identifier.
    std::function<std::optional<std::filesystem::path>(const std::string& modelID)> modelFolder;
    // The packaged manifest's revision; "" without a manifest.
    std::function<std::string(const std::string& modelID)> modelRevision;
    // Empty: no progressive recognition.
    std::function<std::shared_ptr<ProgressiveRecognizing>(ProgressiveRecognitionRequest)>
        makeProgressiveRecognition;
    // Background re-transcription yields to live speech; gives the runner it stopped.
    std::function<std::optional<TaskHandle<void>>()> interruptDeferredTranscription;
    std::function<void(const std::string& modelID, std::exception_ptr error)> recordASRLoadFailure;
    std::function<void()> beginPendingCleanupModelRepairIfPossible;
    // A vocabulary resource that failed to load is repaired by the model store.
    std::function<void(const std::string& modelID, const std::string& detail)>
        reportOptionalResourceFailure;
    // The shared language-model residency is told of memory pressure.
    std::function<void()> languageModelMemoryPressure;
    // Screen vocabulary: the reader of the window dictated into, the frontmost window (this
    // process excluded), and whether a model can use screen terms. Any empty: no screen read.
    std::shared_ptr<ScreenContextProviding> screenContextProvider;
    std::function<std::optional<ScreenContextTarget>()> captureFrontmostTarget;
    std::function<bool(const std::string& modelID)> supportsScreenVocabulary;
    // The dictation's vocabulary policy; empty: the setting.
    std::function<VocabularyPolicy()> dictationVocabularyPolicy;
};

} // namespace vell
