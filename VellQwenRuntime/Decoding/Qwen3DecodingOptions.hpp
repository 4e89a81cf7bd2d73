#pragma once

// The knobs of one recognition call. Plain options (no penalty, no n-gram ban, temperature 0)
// are decoded greedily; any other options are decoded on the host with penalty, ban and
// sampling. Long recordings get an n-gram ban of their own unless the caller set one, which
// keeps a looping decoder from repeating itself to the token limit.

#include <cstdint>
#include <optional>
#include <string>

namespace vell {

struct Qwen3DecodingOptions {
    // Most tokens one call may generate, the final end-of-turn token included.
    std::int64_t maxTokens = 448;
    // Language code written after "language " at the start of the answer ("en").
    std::optional<std::string> language;
    // Text of the system turn: the dictionary context.
    std::optional<std::string> context;
    // Above 1, logits of tokens already generated are pushed down.
    float repetitionPenalty = 1.0f;
    // Size n of the no-repeat n-gram ban; 0 switches the ban off.
    std::int64_t noRepeatNgramSize = 0;
    // Above 0, the next token is sampled at this temperature instead of taken by argmax.
    float temperature = 0.0f;
    // Recordings strictly longer than this many seconds get the long-input n-gram size.
    double longInputThresholdSeconds = 15.0;
    // N-gram size for long recordings; 0 or below switches the long-input rule off.
    std::int64_t longInputNoRepeatNgramSize = 3;

    friend bool operator==(const Qwen3DecodingOptions&, const Qwen3DecodingOptions&) = default;
};

// Penalty exactly 1, no n-gram ban and temperature exactly 0.
bool isPlain(const Qwen3DecodingOptions& options);

// The options a call over a recording of `durationSeconds` runs with: when the caller set no
// n-gram ban, the long-input size is positive and the recording is strictly longer than the
// threshold, the long-input size becomes the ban (and the options are no longer plain).
Qwen3DecodingOptions appliedToRecording(Qwen3DecodingOptions options, double durationSeconds);

} // namespace vell
