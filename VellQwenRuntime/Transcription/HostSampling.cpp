#include "VellQwenRuntime/Transcription/HostSampling.hpp"

#include <cmath>
#include <limits>
#include <random>
#include <unordered_set>

namespace vell::HostSampling {

namespace {

bool inRange(std::int32_t id, const std::vector<float>& logits) {
    return id >= 0 && static_cast<std::size_t>(id) < logits.size();
}

} // namespace

UniformSource systemUniformSource() {
    return [] {
        thread_local std::mt19937_64 generator{std::random_device{}()};
        std::uniform_real_distribution<double> distribution(1e-6, 1.0);
        return distribution(generator);
    };
}

void applyRepetitionPenalty(std::vector<float>& logits, const std::vector<std::int32_t>& history,
                            float penalty) {
    if (!(penalty > 1.0f) || history.empty())
        return;
    const std::unordered_set<std::int32_t> distinct(history.begin(), history.end());
    for (const std::int32_t id : distinct) {
        if (!inRange(id, logits))
            continue;
        float& value = logits[static_cast<std::size_t>(id)];
        value = value > 0.0f ? value / penalty : value * penalty;
    }
}

void banRepeatedNgrams(std::vector<float>& logits, const std::vector<std::int32_t>& history,
                       std::int64_t n) {
    const auto length = static_cast<std::int64_t>(history.size());
    if (n <= 0 || length < n)
        return;
    const std::int64_t keyStart = length - (n - 1);
    for (std::int64_t i = 0; i + n <= length; ++i) {
        bool matches = true;
        for (std::int64_t k = 0; k < n - 1 && matches; ++k) {
            matches = history[static_cast<std::size_t>(i + k)] ==
                      history[static_cast<std::size_t>(keyStart + k)];
        }
        if (!matches)
            continue;
        const std::int32_t banned = history[static_cast<std::size_t>(i + n - 1)];
        if (inRange(banned, logits))
            logits[static_cast<std::size_t>(banned)] = -std::numeric_limits<float>::infinity();
    }
}

void applyTemperature(std::vector<float>& logits, float temperature, const UniformSource& uniform) {
    if (!(temperature > 0.0f))
        return;
    for (float& value : logits) {
        const double u = uniform();
        value =
            static_cast<float>(static_cast<double>(value) / temperature - std::log(-std::log(u)));
    }
}

std::int32_t firstLargestIndex(const std::vector<float>& logits) {
    std::int32_t best = 0;
    float bestValue = -std::numeric_limits<float>::infinity();
    for (std::size_t i = 0; i < logits.size(); ++i) {
        if (logits[i] > bestValue) {
            bestValue = logits[i];
            best = static_cast<std::int32_t>(i);
        }
    }
    return best;
}

std::int32_t chooseToken(std::vector<float> logits, const std::vector<std::int32_t>& history,
                         const Qwen3DecodingOptions& options, const UniformSource& uniform) {
    applyRepetitionPenalty(logits, history, options.repetitionPenalty);
    banRepeatedNgrams(logits, history, options.noRepeatNgramSize);
    applyTemperature(logits, options.temperature, uniform);
    return firstLargestIndex(logits);
}

} // namespace vell::HostSampling
