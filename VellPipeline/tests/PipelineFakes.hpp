#pragma once

// Stand-ins for what the pipeline talks to: recognition sessions whose calls the test releases
// one by one, an engine that hands out a given session, a speech detector and a clean-up model
// with scripted answers. Every call is recorded; a test waits for calls through `changed`.

#include "VellCore/Concurrency/OneShot.hpp"
#include "VellCore/Concurrency/SerialExecutor.hpp"
#include "VellCore/Concurrency/ThreadPoolExecutor.hpp"
#include "VellCore/Dictation/DictationCleanupError.hpp"
#include "VellCore/Protocols/ASREngine.hpp"
#include "VellCore/Protocols/DictationCleanupEngine.hpp"
#include "VellCore/Protocols/VoiceActivityDetecting.hpp"
#include "VellCore/testing/Waiting.hpp"

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vell::testing {

inline CapturedAudioArtifact audioOf(SessionID session, double duration = 2.0,
                                     std::string path = "/tmp/dictation.wav") {
    CapturedAudioArtifact audio;
    audio.id = ArtifactID{UUID::random()};
    audio.sessionID = session;
    audio.fileURL = URL::fileURL(path);
    audio.startedAt = Date(100);
    audio.duration = duration;
    audio.sampleRate = 16000;
    audio.channelCount = 1;
    return audio;
}

inline TranscriptArtifact transcriptFor(const CapturedAudioArtifact& audio, std::string text,
                                        std::string modelID = "model-a") {
    TranscriptArtifact transcript;
    transcript.id = ArtifactID{UUID::random()};
    transcript.sessionID = audio.sessionID;
    transcript.inputAudioID = audio.id;
    transcript.unmodifiedText = text;
    transcript.text = std::move(text);
    transcript.confidence = 0.75F;
    transcript.audioDuration = audio.duration;
    transcript.processingDuration = 0.4;
    transcript.modelID = std::move(modelID);
    transcript.nativeVocabularyTermsApplied = {"Vell"};
    transcript.completionReason = TranscriptCompletionReason::endOfInput;
    return transcript;
}

// A session whose recognitions each wait until the test answers them. It deliberately does
// not serialise its own calls, so a test can see whether a wrapper does.
class GatedSession final : public ASRTranscriptionSession {
public:
    struct Call {
        CapturedAudioArtifact audio;
        bool window = false;
        OneShot<TranscriptArtifact> answer;
    };

    explicit GatedSession(std::string modelID = "model-a", VocabularyPlan plan = {}) {
        descriptor_.id = std::move(modelID);
        plan_ = std::move(plan);
    }

    Executor& executor() override { return executor_; }
    const ASRModelDescriptor& descriptor() const override { return descriptor_; }
    const VocabularyPlan& vocabularyPlan() const override { return plan_; }
    bool vocabularyPreparationFailed() const override { return true; }
    MeetingRecognitionPolicy meetingPolicy() const override { return policy; }

    Task<TranscriptArtifact> transcribe(CapturedAudioArtifact audio,
                                        ModelPreparationProgressHandler progress) override {
        return call(std::move(audio), false, std::move(progress));
    }
    Task<TranscriptArtifact>
    transcribeMeetingWindow(CapturedAudioArtifact audio,
                            ModelPreparationProgressHandler progress) override {
        return call(std::move(audio), true, std::move(progress));
    }

    std::size_t callCount() const {
        std::lock_guard lock(mutex_);
        return calls_.size();
    }
    std::shared_ptr<Call> callAt(std::size_t index) const {
        std::lock_guard lock(mutex_);
        return calls_.at(index);
    }
    int maximumActive() const {
        std::lock_guard lock(mutex_);
        return maximumActive_;
    }
    int active() const {
        std::lock_guard lock(mutex_);
        return active_;
    }
    bool waitForCalls(std::size_t count) {
        return changed.waitUntil([&] { return callCount() >= count; });
    }

    // Answers every call at once with a transcript of its audio (for roads that do not
    // control timing).
    std::optional<std::string> autoAnswer;
    // Or answers every call at once with what this makes of its audio.
    std::function<TranscriptArtifact(const CapturedAudioArtifact&)> responder;
    std::vector<ModelPreparationProgress> progressToReport;
    MeetingRecognitionPolicy policy = ASRTranscriptionSession::defaultMeetingPolicy();
    Signal changed;

private:
    Task<TranscriptArtifact> call(CapturedAudioArtifact audio, bool window,
                                  ModelPreparationProgressHandler progress) {
        auto entry = std::make_shared<Call>();
        entry->audio = audio;
        entry->window = window;
        {
            std::lock_guard lock(mutex_);
            calls_.push_back(entry);
            ++active_;
            maximumActive_ = std::max(maximumActive_, active_);
        }
        changed.notify();
        for (const auto& value : progressToReport) {
            progress(value);
        }
        if (responder) {
            entry->answer.resolve(responder(audio));
        } else if (autoAnswer) {
            entry->answer.resolve(transcriptFor(audio, *autoAnswer, descriptor_.id));
        }
        struct Leave {
            GatedSession* session;
            ~Leave() {
                {
                    std::lock_guard lock(session->mutex_);
                    --session->active_;
                }
                session->changed.notify();
            }
        } leave{this};
        co_return co_await entry->answer.value();
    }

    ASRModelDescriptor descriptor_;
    VocabularyPlan plan_;
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Call>> calls_;
    int active_ = 0;
    int maximumActive_ = 0;
    SerialExecutor executor_{sharedThreadPool()};
};

// An engine that prepares the given session, recording each configuration.
class FakeEngine final : public ASREngine {
public:
    FakeEngine(std::string modelID, std::shared_ptr<ASRTranscriptionSession> session)
        : session_(std::move(session)) {
        descriptor_.id = std::move(modelID);
    }
    Executor& executor() override { return executor_; }
    const ASRModelDescriptor& descriptor() const override { return descriptor_; }
    Task<EngineReadiness> readiness() override { co_return EngineReadiness::ready(); }
    Task<void> prepare(ModelPreparationProgressHandler) override { co_return; }
    Task<void> releaseResources() override { co_return; }
    Task<std::shared_ptr<ASRTranscriptionSession>>
    prepareSession(ASRSessionConfiguration configuration,
                   ModelPreparationProgressHandler progress) override {
        {
            std::lock_guard lock(mutex_);
            configurations_.push_back(configuration);
        }
        for (const auto& value : progressToReport) {
            progress(value);
        }
        if (failure) {
            std::rethrow_exception(failure);
        }
        co_return session_;
    }
    std::vector<ASRSessionConfiguration> configurations() const {
        std::lock_guard lock(mutex_);
        return configurations_;
    }

    std::vector<ModelPreparationProgress> progressToReport;
    std::exception_ptr failure;

private:
    ASRModelDescriptor descriptor_;
    std::shared_ptr<ASRTranscriptionSession> session_;
    mutable std::mutex mutex_;
    std::vector<ASRSessionConfiguration> configurations_;
    SerialExecutor executor_{sharedThreadPool()};
};

class FakeDetector final : public VoiceActivityDetecting {
public:
    Executor& executor() override { return executor_; }
    Task<VoiceActivityResult> analyze(CapturedAudioArtifact) override {
        ++calls;
        if (failure) {
            std::rethrow_exception(failure);
        }
        co_return VoiceActivityResult{containsSpeech, 0.5, 0.5F};
    }
    bool containsSpeech = true;
    std::exception_ptr failure;
    std::atomic<int> calls{0};

private:
    SerialExecutor executor_{sharedThreadPool()};
};

// A clean-up model with one scripted answer: a text, an error, or a wait the test ends.
class FakeCleanupEngine final : public DictationCleanupEngine {
public:
    Executor& executor() override { return executor_; }
    std::string modelID() const override { return "cleanup-1"; }
    std::string modelRevision() const override { return "rev-7"; }
    std::string adapterVersion() const override { return "adapter-3"; }
    Task<EngineReadiness> readiness() override { co_return EngineReadiness::ready(); }
    Task<void> prepare(ModelPreparationProgressHandler) override { co_return; }
    Task<void> releaseResources() override { co_return; }
    Task<std::string> clean(DictationCleanupRequest request,
                            ModelPreparationProgressHandler progress) override {
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        changed.notify();
        for (const auto& value : progressToReport) {
            progress(value);
        }
        if (whileCleaning) {
            whileCleaning();
        }
        if (failure) {
            std::rethrow_exception(failure);
        }
        if (gate) {
            co_return co_await gate->value();
        }
        co_return answer;
    }
    std::vector<DictationCleanupRequest> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

    std::string answer;
    std::exception_ptr failure;
    std::optional<OneShot<std::string>> gate;
    std::function<void()> whileCleaning;
    std::vector<ModelPreparationProgress> progressToReport;
    Signal changed;

private:
    mutable std::mutex mutex_;
    std::vector<DictationCleanupRequest> requests_;
    SerialExecutor executor_{sharedThreadPool()};
};

} // namespace vell::testing
