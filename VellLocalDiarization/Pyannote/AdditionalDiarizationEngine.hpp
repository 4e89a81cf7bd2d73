#pragma once

// Speaker separation of finished recordings with the speech engine's offline pyannote pipeline
// (segmentation, embeddings, clustering refined by VBx). Batch only. Of its three backends only
// the offline pipeline can be prepared; the other two are refused as expected outcomes.
//
// Threading: an actor; `descriptor()` may be read from any thread.

#include "VellCore/Concurrency/SerialExecutor.hpp"
#include "VellCore/Protocols/DiarizationEngine.hpp"
#include "VellPlatform/SpeechEngine/SpeechEngine.hpp"

#include <filesystem>
#include <memory>

namespace vell {

enum class DiarizationBackend { sortformer, pyannoteOffline, pyannoteStreaming };

class AdditionalDiarizationEngine final : public DiarizationEngine {
public:
    struct Environment {
        platform::SpeechEngine& speech;
        Executor& target; // under the engine's serial executor
    };

    AdditionalDiarizationEngine(DiarizationModelDescriptor descriptor, DiarizationBackend backend,
                                std::filesystem::path modelDirectory, Environment environment);

    Executor& executor() override { return executor_; }
    const DiarizationModelDescriptor& descriptor() const override { return descriptor_; }
    Task<EngineReadiness> readiness() override;
    Task<void> releaseResources() override;
    Task<void> prepare(ModelPreparationProgressHandler progress) override;
    Task<std::vector<SpeakerTurn>> diarize(DiarizationRequest request,
                                           ModelPreparationProgressHandler progress) override;

private:
    Task<std::shared_ptr<platform::OfflineDiarizer>> load(ModelPreparationProgressHandler progress);

    const DiarizationModelDescriptor descriptor_;
    const DiarizationBackend backend_;
    const std::filesystem::path modelDirectory_;
    Environment environment_;
    std::shared_ptr<platform::OfflineDiarizer> prepared_;
    EngineReadiness readinessState_ = EngineReadiness::notPrepared();
    SerialExecutor executor_;
};

} // namespace vell
