#pragma once

// The application's one neural voice-activity detector: the Silero VAD v6 model through the
// speech engine. It checks whole recordings for speech and makes streaming sessions that
// score live audio in frames of 4096 samples and report where speech starts and ends. The
// model loads once (callers asking at the same time share one load) and is kept for the
// life of the engine; `repair` loads it anew.
//
// Threading: an actor, as is each session; `descriptor()` may be read from any thread.

#include "VellCore/Concurrency/SerialExecutor.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/Models/ModelManifest.hpp"
#include "VellCore/Protocols/StreamingVoiceActivityEngine.hpp"
#include "VellCore/Protocols/VoiceActivityDetecting.hpp"
#include "VellPlatform/SpeechEngine/SpeechEngine.hpp"

#include <filesystem>
#include <memory>
#include <optional>

namespace vell {

class SileroVADEngine final : public StreamingVoiceActivityEngine, public VoiceActivityDetecting {
public:
    static constexpr std::int64_t sampleRate = 16000;
    static constexpr std::int64_t frameSampleCount = 4096;

    struct Environment {
        platform::SpeechEngine& speech;
        Executor& target;     // under the engine's and its sessions' serial executors
        Executor& background; // runs the model load
    };

    SileroVADEngine(std::filesystem::path modelURL, ComputeUnitsPolicy computeUnits,
                    Environment environment);
    ~SileroVADEngine() override;

    static const VADModelDescriptor& fixedDescriptor();
    static SpeechChunkingConfiguration defaultConfiguration();
    static platform::VoiceActivitySegmentation segmentation(const SpeechChunkingConfiguration& c);

    Executor& executor() override { return executor_; }
    const VADModelDescriptor& descriptor() const override { return fixedDescriptor(); }
    Task<EngineReadiness> readiness() override;
    Task<void> prepare(ModelPreparationProgressHandler progress) override;
    Task<void> repair(ModelPreparationProgressHandler progress) override;
    Task<std::shared_ptr<StreamingVoiceActivitySession>> makeSession() override;
    Task<std::shared_ptr<StreamingVoiceActivitySession>>
    makeSession(SpeechChunkingConfiguration configuration) override;
    Task<VoiceActivityResult> analyze(CapturedAudioArtifact audio) override;

private:
    using ManagerHandle = TaskHandle<std::shared_ptr<platform::VoiceActivityManager>>;
    Task<void> prepareQuietly();

    const std::filesystem::path modelURL_;
    const ComputeUnitsPolicy computeUnits_;
    Environment environment_;
    std::shared_ptr<platform::VoiceActivityManager> manager_;
    std::optional<ManagerHandle> preparationTask_;
    // Raised by every load start and every repair: an overtaken load changes nothing.
    std::uint64_t generation_ = 0;
    EngineReadiness readinessState_ = EngineReadiness::notPrepared();
    SerialExecutor executor_;
};

} // namespace vell
