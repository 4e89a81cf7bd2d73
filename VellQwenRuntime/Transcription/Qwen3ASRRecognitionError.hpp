#pragma once

#include "VellQwenRuntime/Errors/QwenRuntimeError.hpp"

#include <cstdint>
#include <string>

namespace vell {

// A recognition call its caller got wrong. The recogniser never resamples and decodes joined
// batches only of equal length; such calls are refused with this error instead of computing
// on audio of the wrong rate or ending the process. A model whose weights were freed is
// refused the same way rather than computing with empty tensors.
class Qwen3ASRRecognitionError : public QwenRuntimeError {
public:
    enum class Case { unsupportedSampleRate, unequalBatchLengths, modelUnloaded };

    // "The Qwen recogniser needs 16000 Hz audio, not <rate> Hz."
    static Qwen3ASRRecognitionError unsupportedSampleRate(std::int64_t sampleRate);
    // "The Qwen recogniser can only decode recordings of equal length together."
    static Qwen3ASRRecognitionError unequalBatchLengths();
    // "The Qwen model has been unloaded."
    static Qwen3ASRRecognitionError modelUnloaded();

    Case errorCase() const noexcept { return case_; }

private:
    Qwen3ASRRecognitionError(Case errorCase, std::string message);
    Case case_;
};

} // namespace vell
