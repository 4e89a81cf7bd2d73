#include "VellQwenRuntime/Transcription/Qwen3ASRRecognitionError.hpp"

#include <utility>

namespace vell {

Qwen3ASRRecognitionError::Qwen3ASRRecognitionError(Case errorCase, std::string message)
    : QwenRuntimeError(DiagnosticCause::Reason::recognitionFailed, std::move(message)),
      case_(errorCase) {}

Qwen3ASRRecognitionError Qwen3ASRRecognitionError::unsupportedSampleRate(std::int64_t sampleRate) {
    return {Case::unsupportedSampleRate,
            "The Qwen recogniser needs 16000 Hz audio, not " + std::to_string(sampleRate) + " Hz."};
}

Qwen3ASRRecognitionError Qwen3ASRRecognitionError::unequalBatchLengths() {
    return {Case::unequalBatchLengths,
            "The Qwen recogniser can only decode recordings of equal length together."};
}

Qwen3ASRRecognitionError Qwen3ASRRecognitionError::modelUnloaded() {
    return {Case::modelUnloaded, "The Qwen model has been unloaded."};
}

} // namespace vell
