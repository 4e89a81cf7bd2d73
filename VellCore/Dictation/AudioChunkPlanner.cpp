#include "VellCore/Dictation/AudioChunkPlanner.hpp"

#include <algorithm>
#include <limits>
#include <optional>

namespace vell::AudioChunkPlanner {

Policy::Policy(std::int64_t maximumSamples, std::int64_t overlapSamples,
               std::int64_t searchWindowSamples, std::int64_t energyWindowSamples)
    : maximumSamples_(std::max<std::int64_t>(maximumSamples, 1)),
      overlapSamples_(std::clamp<std::int64_t>(overlapSamples, 0, maximumSamples_ / 2)),
      searchWindowSamples_(std::clamp<std::int64_t>(searchWindowSamples, 0, maximumSamples_ - 1)),
      energyWindowSamples_(std::max<std::int64_t>(energyWindowSamples, 1)) {}

Policy Policy::seconds(double maximum, double overlap, double search, double sampleRate) {
    const auto samples = [](double value) { return static_cast<std::int64_t>(value); };
    return Policy(samples(maximum * sampleRate), samples(overlap * sampleRate),
                  samples(search * sampleRate), samples(sampleRate * 0.02));
}

namespace {

// The middle of the quietest energy window in [lower, limit), or nothing when no window has a
// finite energy. Energies are single-precision sums in sample order; the earliest wins ties.
std::optional<std::int64_t> quietestCut(std::span<const float> samples, std::int64_t lower,
                                        std::int64_t limit, std::int64_t window) {
    float lowest = std::numeric_limits<float>::max();
    std::optional<std::int64_t> cut;
    for (std::int64_t start = lower; start < limit; start += window) {
        const std::int64_t end = std::min(start + window, limit);
        float sum = 0;
        for (std::int64_t i = start; i < end; ++i) {
            const float sample = samples[static_cast<std::size_t>(i)];
            sum += sample * sample;
        }
        const float energy = sum / static_cast<float>(std::max<std::int64_t>(end - start, 1));
        if (energy < lowest) {
            lowest = energy;
            cut = std::min(start + (end - start) / 2, limit);
        }
    }
    return cut;
}

std::vector<AudioChunk> planChunks(std::int64_t n, const Policy& policy,
                                   const std::span<const float>* samples) {
    std::vector<AudioChunk> chunks;
    if (n <= 0) {
        return chunks;
    }
    if (policy.maximumSamples() >= n) {
        chunks.push_back({0, n, 0});
        return chunks;
    }
    std::int64_t start = 0;
    std::int64_t overlap = 0;
    while (true) {
        const std::int64_t limit = start + policy.maximumSamples();
        std::int64_t end = std::min(limit, n);
        if (limit < n && samples != nullptr) {
            const std::int64_t lower = std::max(limit - policy.searchWindowSamples(), start + 1);
            if (lower < limit) {
                const auto cut = quietestCut(*samples, lower, limit, policy.energyWindowSamples());
                end = cut ? std::max(*cut, lower) : limit;
            }
        }
        chunks.push_back({start, end, overlap});
        if (end == n) {
            break;
        }
        const std::int64_t step =
            std::max<std::int64_t>((end - start) - policy.overlapSamples(), 1);
        overlap = end - (start + step);
        start += step;
        if (start >= n) {
            break;
        }
    }
    return chunks;
}

} // namespace

std::vector<AudioChunk> plan(std::span<const float> samples, const Policy& policy) {
    return planChunks(static_cast<std::int64_t>(samples.size()), policy, &samples);
}

std::vector<AudioChunk> plan(std::int64_t sampleCount, const Policy& policy) {
    return planChunks(sampleCount, policy, nullptr);
}

} // namespace vell::AudioChunkPlanner
