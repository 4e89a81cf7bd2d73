#pragma once

// Stand-ins for what the dictation road calls: a recorder with a rescue checkpoint and its
// promotion (real files in a temporary folder), an engine and session, a pipeline with scripted
// outputs, a clean-up model and a text deliverer. Everything completes on the test's manual main
// executor; a gate (OneShot) holds a step until the test opens it.

#include "VellCore/Concurrency/OneShot.hpp"
#include "VellCore/Diagnostics/VellError.hpp"
#include "VellCore/Protocols/ASREngine.hpp"
#include "VellCore/Protocols/DictationCleanupEngine.hpp"
#include "VellMac/AppModel/DictationServices.hpp"
#include "VellMac/TextDelivery/TextInserter.hpp"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace vell::roadtesting {

class FakeDictationRecorder final : public DictationRecording {
public:
    explicit FakeDictationRecorder(std::filesystem::path folder) : folder_(std::move(folder)) {}

    Task<SessionID> start(std::optional<std::string>, SampleHandler,
                          bool enableRescueCheckpoint) override {
        ++starts;
        rescue_ = enableRescueCheckpoint;
        if (startGate) {
            co_await startGate->value();
        }
        if (startFailure) {
            std::rethrow_exception(startFailure);
        }
        recording_ = true;
        co_return session_;
    }
    Task<CapturedAudioArtifact> checkpointForSpeculativeTranscription() override {
        ++checkpoints;
        if (!rescue_) {
            throw VellError::noActiveRecording();
        }
        co_return write("checkpoint.wav", "checkpoint audio", 1.0);
    }
    CapturedAudioArtifact promoteCheckpoint(const CapturedAudioArtifact& checkpoint,
                                            const CapturedAudioArtifact& recording) override {
        ++promotions;
        if (!std::filesystem::exists(checkpoint.fileURL.path())) {
            throw std::runtime_error("The release checkpoint is missing.");
        }
        std::filesystem::rename(checkpoint.fileURL.path(), recording.fileURL.path());
        CapturedAudioArtifact promoted = checkpoint;
        promoted.fileURL = recording.fileURL;
        return promoted;
    }
    Task<CapturedAudioArtifact> stop() override {
        ++stops;
        if (stopGate) {
            co_await stopGate->value();
        }
        recording_ = false;
        if (stopFailure) {
            std::rethrow_exception(stopFailure);
        }
        co_return write("recording.wav", "recording audio", 2.0);
    }
    void cancel() override {
        ++cancels;
        recording_ = false;
    }
    float normalizedLevel() override { return level; }

    std::filesystem::path path(const std::string& name) const { return folder_ / name; }

    int starts = 0, stops = 0, cancels = 0, checkpoints = 0, promotions = 0;
    float level = 0.5F;
    std::optional<OneShot<void>> startGate;
    std::optional<OneShot<void>> stopGate;
    std::exception_ptr startFailure;
    std::exception_ptr stopFailure;

private:
    CapturedAudioArtifact write(const std::string& name, const std::string& contents,
                                double duration) {
        std::ofstream(folder_ / name) << contents;
        CapturedAudioArtifact audio;
        audio.id = ArtifactID{UUID::random()};
        audio.sessionID = session_;
        audio.fileURL = URL::fileURL((folder_ / name).string());
        audio.duration = duration;
        audio.sampleRate = 16000;
        audio.channelCount = 1;
        return audio;
    }

    std::filesystem::path folder_;
    SessionID session_{UUID::random()};
    bool rescue_ = false;
    bool recording_ = false;
};

class FakeSession final : public ASRTranscriptionSession {
public:
    explicit FakeSession(Executor& executor) : executor_(executor) { descriptor_.id = "model"; }
    Executor& executor() override { return executor_; }
    const ASRModelDescriptor& descriptor() const override { return descriptor_; }
    const VocabularyPlan& vocabularyPlan() const override { return plan_; }
    Task<TranscriptArtifact> transcribeMeetingWindow(CapturedAudioArtifact audio,
                                                     ModelPreparationProgressHandler) override {
        co_return TranscriptArtifact{};
    }
    Task<TranscriptArtifact> transcribe(CapturedAudioArtifact audio,
                                        ModelPreparationProgressHandler) override {
        co_return TranscriptArtifact{};
    }

private:
    Executor& executor_;
    ASRModelDescriptor descriptor_;
    VocabularyPlan plan_;
};

class FakeASREngine final : public ASREngine {
public:
    explicit FakeASREngine(Executor& executor, std::string modelID) : executor_(executor) {
        descriptor_.id = std::move(modelID);
    }
    Executor& executor() override { return executor_; }
    const ASRModelDescriptor& descriptor() const override { return descriptor_; }
    Task<EngineReadiness> readiness() override { co_return EngineReadiness::ready(); }
    Task<void> prepare(ModelPreparationProgressHandler) override { co_return; }
    Task<void> releaseResources() override {
        ++releases;
        co_return;
    }
    Task<std::shared_ptr<ASRTranscriptionSession>>
    prepareSession(ASRSessionConfiguration, ModelPreparationProgressHandler) override {
        ++preparations;
        if (preparationGate) {
            co_await preparationGate->value();
        }
        if (preparationFailure) {
            std::rethrow_exception(preparationFailure);
        }
        co_return std::make_shared<FakeSession>(executor_);
    }

    int preparations = 0, releases = 0;
    std::optional<OneShot<void>> preparationGate;
    std::exception_ptr preparationFailure;

private:
    Executor& executor_;
    ASRModelDescriptor descriptor_;
};

class FakeCleanup final : public DictationCleanupEngine {
public:
    explicit FakeCleanup(Executor& executor) : executor_(executor) {}
    Executor& executor() override { return executor_; }
    std::string modelID() const override { return "vell.z1-eroz-mlx-4bit"; }
    std::string modelRevision() const override { return "rev"; }
    std::string adapterVersion() const override { return "1"; }
    Task<EngineReadiness> readiness() override { co_return EngineReadiness::ready(); }
    Task<void> prepare(ModelPreparationProgressHandler) override {
        ++preparations;
        if (prepareFailure) {
            std::rethrow_exception(prepareFailure);
        }
        co_return;
    }
    Task<void> releaseResources() override {
        ++releases;
        co_return;
    }
    Task<std::string> clean(DictationCleanupRequest, ModelPreparationProgressHandler) override {
        co_return std::string("cleaned");
    }
    int preparations = 0, releases = 0;
    std::exception_ptr prepareFailure;

private:
    Executor& executor_;
};

// Outputs made from the request's audio; every call is counted.
class FakePipeline final : public DictationProcessing {
public:
    Task<DictationPipelineOutput> process(DictationRunRequest request) override {
        ++processes;
        if (request.cleanupPreparation) {
            // As the pipeline does: a clean-up model that cannot load leaves the text unstyled.
            try {
                co_await request.cleanupPreparation();
            } catch (const std::exception&) {
                ++cleanupPreparationFailures;
            }
        }
        if (gate) {
            co_await gate->value();
        }
        if (failure) {
            std::rethrow_exception(failure);
        }
        lastStyle = request.dictationStyle;
        co_return output(request.audio, text, history);
    }
    Task<DictationPipelineOutput> analyze(DictationRunRequest request) override {
        ++analyses;
        if (analysisFailure) {
            std::rethrow_exception(analysisFailure);
        }
        co_return output(request.audio, analyzedText, DictationHistoryPersistence::notAttempted());
    }
    Task<DictationPipelineOutput> commit(DictationPipelineOutput analyzed,
                                         CapturedAudioArtifact audio,
                                         std::function<void(const PipelineProgress&)>) override {
        ++commits;
        analyzed.record.audioFileURL = audio.fileURL;
        analyzed.record.audioDuration = audio.duration;
        analyzed.historyPersistence = history;
        co_return analyzed;
    }

    static DictationPipelineOutput output(const CapturedAudioArtifact& audio, std::string text,
                                          DictationHistoryPersistence persistence) {
        DictationPipelineOutput result{.plan = {},
                                       .transcript = {},
                                       .finalText = text,
                                       .replacements = {},
                                       .record = {},
                                       .historyPersistence = std::move(persistence),
                                       .cleanupFailureReason = std::nullopt,
                                       .historyFailureCause = std::nullopt,
                                       .cleanupFailureCause = std::nullopt};
        result.record.id = UUID::random();
        result.record.finalTranscript = text;
        result.record.audioFileURL = audio.fileURL;
        result.record.audioDuration = audio.duration;
        return result;
    }

    int processes = 0, analyses = 0, commits = 0, cleanupPreparationFailures = 0;
    std::string text = "hello world";
    std::string analyzedText = "hello from the checkpoint";
    DictationHistoryPersistence history = DictationHistoryPersistence::saved();
    std::optional<OneShot<void>> gate;
    std::exception_ptr failure;
    std::exception_ptr analysisFailure;
    DictationStyle lastStyle = DictationStyle::none;
};

class FakeDeliverer final : public TextDelivering {
public:
    std::optional<TextInsertionTarget> captureTarget() override { return std::nullopt; }
    Task<TextDeliveryResult> deliver(std::string text, bool, std::optional<TextInsertionTarget>,
                                     std::function<void()> deliveryDidDispatch) override {
        delivered.push_back(text);
        const bool dispatched = result.outcome == TextInsertionResult::inserted ||
                                result.outcome == TextInsertionResult::pasteDispatched ||
                                result.outcome == TextInsertionResult::typingDispatched ||
                                dispatchThenFail;
        if (dispatched) {
            deliveryDidDispatch();
        }
        co_return result;
    }
    Task<TextInsertionResult> insertOrCopy(std::string, bool,
                                           std::optional<TextInsertionTarget>) override {
        co_return TextInsertionResult::copiedOnly;
    }
    TextInsertionResult copyToClipboard(const std::string& text) override {
        copied.push_back(text);
        return TextInsertionResult::copiedOnly;
    }
    TextInsertionResult copyToClipboard(const std::string& text,
                                        const std::optional<std::string>&) override {
        return copyToClipboard(text);
    }

    TextDeliveryResult result{TextInsertionResult::pasteDispatched,
                              TextDeliveryClipboardDisposition::restored, std::nullopt};
    bool dispatchThenFail = false;
    std::vector<std::string> delivered;
    std::vector<std::string> copied;
};

} // namespace vell::roadtesting
