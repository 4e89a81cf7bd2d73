#include "VellLocalASR/Parakeet/ParakeetSession.hpp"

#include "VellPlatform/SpeechEngine/SpeechEngineErrors.hpp"

namespace vell {

ParakeetSession::ParakeetSession(ParakeetSessionSetup setup) : setup_(std::move(setup)) {}

Task<TranscriptArtifact> ParakeetSession::transcribe(CapturedAudioArtifact,
                                                     ModelPreparationProgressHandler) {
    co_await resumeOn(executor_);
    throw SpeechRecognizerError(SpeechRecognizerFailure::notInitialized,
                                "Parakeet recognition is not available in this build.");
}

} // namespace vell
