#pragma once

// The host road of next-token choice: the logits of one step, copied to the host, are pushed
// away from tokens already produced (repetition penalty), cut off where they would repeat an
// n-gram (no-repeat ban), perturbed for sampling (Gumbel noise at a temperature), and the first
// largest one wins. Pure functions on the caller's vectors, callable from any thread.

#include "VellQwenRuntime/Decoding/Qwen3DecodingOptions.hpp"

#include <cstdint>
#include <functional>
#include <vector>

namespace vell::HostSampling {

// A draw from [1e-6, 1); a fresh one per logit.
using UniformSource = std::function<double()>;
// The system's random source (a per-thread generator seeded from the operating system).
UniformSource systemUniformSource();

// Above 1, with a history: each distinct history id in range has a positive logit divided by
// `penalty` and any other multiplied by it. A penalty of 1 or below changes nothing.
void applyRepetitionPenalty(std::vector<float>& logits, const std::vector<std::int32_t>& history,
                            float penalty);
// With n > 0 and at least n tokens of history: every token that once followed the last n − 1
// tokens gets −∞ (with n = 1, every token of the history).
void banRepeatedNgrams(std::vector<float>& logits, const std::vector<std::int32_t>& history,
                       std::int64_t n);
// Above 0: v / T − log(−log u) for a fresh u per index (Gumbel-max sampling at temperature T).
void applyTemperature(std::vector<float>& logits, float temperature, const UniformSource& uniform);
// The first index holding the largest value; 0 when all are −∞ (or there are none).
std::int32_t firstLargestIndex(const std::vector<float>& logits);

// Penalty, ban and temperature of `options` (in that order), then the first largest index.
std::int32_t chooseToken(std::vector<float> logits, const std::vector<std::int32_t>& history,
                         const Qwen3DecodingOptions& options, const UniformSource& uniform);

} // namespace vell::HostSampling
