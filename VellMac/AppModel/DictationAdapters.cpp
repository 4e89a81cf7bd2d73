#include "VellMac/AppModel/DictationAdapters.hpp"

#include "VellAudio/Dictation/MicrophoneRecorder.hpp"
#include "VellCore/Dictation/SnippetExpander.hpp"
#include "VellPipeline/Dictation/DictationPipeline.hpp"
#include "VellPipeline/Progressive/ProgressiveDictationRecognition.hpp"

namespace vell {
namespace {

class MicrophoneDictationRecording final : public DictationRecording {
public:
    explicit MicrophoneDictationRecording(std::shared_ptr<MicrophoneRecorder> recorder)
        : recorder_(std::move(recorder)) {}

    Task<SessionID> start(std::optional<std::string> deviceUID, SampleHandler sampleHandler,
                          bool enableRescueCheckpoint) override {
        return recorder_->start(std::move(deviceUID), std::move(sampleHandler),
                                enableRescueCheckpoint);
    }
    Task<CapturedAudioArtifact> checkpointForSpeculativeTranscription() override {
        return recorder_->checkpointForSpeculativeTranscription();
    }
    CapturedAudioArtifact promoteCheckpoint(const CapturedAudioArtifact& checkpoint,
                                            const CapturedAudioArtifact& recording) override {
        return recorder_->promoteCheckpoint(checkpoint, recording);
    }
    Task<CapturedAudioArtifact> stop() override { return recorder_->stop(); }
    void cancel() override { recorder_->cancel(); }
    float normalizedLevel() override { return recorder_->normalizedLevel(); }

private:
    std::shared_ptr<MicrophoneRecorder> recorder_;
};

class ProgressiveAdapter final : public ProgressiveRecognizing {
public:
    explicit ProgressiveAdapter(std::shared_ptr<ProgressiveDictationRecognition> recognition)
        : recognition_(std::move(recognition)) {}
    void receive(const CapturedPCMFrame& frame) override {
        recognition_->receive(std::make_shared<const std::vector<float>>(frame.samples),
                              frame.sampleRate, frame.capturedAt);
    }
    Task<std::optional<TranscriptArtifact>> finish(CapturedAudioArtifact audio) override {
        return recognition_->finish(std::move(audio));
    }
    Task<void> cancel(bool discardAudio) override { return recognition_->cancel(discardAudio); }

private:
    std::shared_ptr<ProgressiveDictationRecognition> recognition_;
};

class PipelineProcessing final : public DictationProcessing {
public:
    explicit PipelineProcessing(std::shared_ptr<DictationPipeline> pipeline)
        : pipeline_(std::move(pipeline)) {}

    Task<DictationPipelineOutput> process(DictationRunRequest request) override {
        return pipeline_->process(std::move(request));
    }
    Task<DictationPipelineOutput> analyze(DictationRunRequest request) override {
        return pipeline_->analyze(std::move(request));
    }
    Task<DictationPipelineOutput>
    commit(DictationPipelineOutput output, CapturedAudioArtifact audio,
           std::function<void(const PipelineProgress&)> progress) override {
        return pipeline_->commit(std::move(output), std::move(audio), std::move(progress));
    }

private:
    std::shared_ptr<DictationPipeline> pipeline_;
};

} // namespace

std::shared_ptr<DictationRecording>
makeMicrophoneDictationRecording(std::shared_ptr<MicrophoneRecorder> recorder) {
    return std::make_shared<MicrophoneDictationRecording>(std::move(recorder));
}

std::shared_ptr<DictationRecording>
makeApplicationDictationRecorder(std::filesystem::path folder, platform::AudioCapture& capture,
                                 platform::AudioFiles& files, Clock& clock, Executor& timers) {
    std::shared_ptr<MicrophoneRecorder> recorder = MicrophoneRecorder::makeForApplication(
        std::move(folder), {}, capture, files, clock, timers);
    return makeMicrophoneDictationRecording(std::move(recorder));
}

std::shared_ptr<DictationProcessing>
makePipelineProcessing(std::shared_ptr<DictationPipeline> pipeline) {
    return std::make_shared<PipelineProcessing>(std::move(pipeline));
}

} // namespace vell
