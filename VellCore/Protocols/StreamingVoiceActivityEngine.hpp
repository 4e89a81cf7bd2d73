#pragma once

// Streaming voice activity: an engine that opens sessions, and a session fed with blocks of
// samples. Both conformers are actors (a session is an actor of its own, shared by
// reference). `descriptor()` and a session's three sizes never change and may be read from
// any thread.
//
// A conformer that supplies `makeSession()` and not the configured form brings the default
// into its own scope with `using StreamingVoiceActivityEngine::makeSession;`.

#include "VellCore/Concurrency/Task.hpp"
#include "VellCore/Dictation/VoiceActivityResult.hpp"
#include "VellCore/Models/EngineReadiness.hpp"
#include "VellCore/Models/VADModelDescriptor.hpp"
#include "VellCore/Protocols/Actor.hpp"
#include "VellCore/Protocols/ModelPreparationProgressHandler.hpp"
#include "VellCore/Recognition/SpeechChunkingConfiguration.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace vell {

class StreamingVoiceActivitySession : public virtual Actor {
public:
    // Samples per second the session expects.
    virtual std::int64_t sampleRate() const = 0;
    // Samples per analysis frame.
    virtual std::int64_t frameSampleCount() const = 0;
    // Samples of silence the session needs before it confirms an end of speech.
    virtual std::int64_t speechEndConfirmationSampleCount() const = 0;
    // Processes the next block of mono samples. Can fail with the engine's own error.
    virtual Task<StreamingVoiceActivityResult> process(std::vector<float> samples) = 0;
};

class StreamingVoiceActivityEngine : public virtual Actor {
public:
    virtual const VADModelDescriptor& descriptor() const = 0;
    virtual Task<EngineReadiness> readiness() = 0;
    // Can fail with the engine's own error.
    virtual Task<void> prepare(ModelPreparationProgressHandler progress) = 0;
    // Repairs the model's resources. Default: `prepare` with the same handler (its error
    // unchanged).
    virtual Task<void> repair(ModelPreparationProgressHandler progress);
    // A new session with the engine's built-in chunking. Can fail.
    virtual Task<std::shared_ptr<StreamingVoiceActivitySession>> makeSession() = 0;
    // A new session for `configuration`. Default: `makeSession()`, the configuration ignored,
    // so such an engine's sessions always use its built-in chunking.
    virtual Task<std::shared_ptr<StreamingVoiceActivitySession>>
    makeSession(SpeechChunkingConfiguration configuration);
};

} // namespace vell
