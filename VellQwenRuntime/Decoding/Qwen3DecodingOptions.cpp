#include "VellQwenRuntime/Decoding/Qwen3DecodingOptions.hpp"

namespace vell {

bool isPlain(const Qwen3DecodingOptions& options) {
    return options.repetitionPenalty == 1.0f && options.noRepeatNgramSize == 0 &&
           options.temperature == 0.0f;
}

Qwen3DecodingOptions appliedToRecording(Qwen3DecodingOptions options, double durationSeconds) {
    if (options.longInputNoRepeatNgramSize > 0 && options.noRepeatNgramSize == 0 &&
        durationSeconds > options.longInputThresholdSeconds) {
        options.noRepeatNgramSize = options.longInputNoRepeatNgramSize;
    }
    return options;
}

} // namespace vell
