#pragma once

// Cuts a run of mono samples into chunks of bounded length for recognisers that accept only a
// bounded stretch per request. Each cut is placed at the quietest short window shortly before
// the limit, and neighbouring chunks overlap by a fixed amount. Pure; callable from any thread.

#include <cstdint>
#include <span>
#include <vector>

namespace vell {

struct AudioChunk {
    std::int64_t startSample = 0;
    // One past the last sample.
    std::int64_t endSample = 0;
    // Samples at the start of this chunk that the previous chunk also covered.
    std::int64_t overlapSamples = 0;

    std::int64_t sampleCount() const {
        return endSample > startSample ? endSample - startSample : 0;
    }

    friend bool operator==(const AudioChunk&, const AudioChunk&) = default;
};

namespace AudioChunkPlanner {

class Policy {
public:
    // Clamped: maximum at least 1; overlap 0...maximum/2; search 0...maximum-1; energy window at
    // least 1.
    Policy(std::int64_t maximumSamples, std::int64_t overlapSamples,
           std::int64_t searchWindowSamples, std::int64_t energyWindowSamples);

    // Durations in seconds at `sampleRate`, with 20 ms energy windows; each product truncated
    // toward zero. Arguments must be finite and the products fit in 64 bits.
    static Policy seconds(double maximum, double overlap, double search, double sampleRate);

    std::int64_t maximumSamples() const { return maximumSamples_; }
    std::int64_t overlapSamples() const { return overlapSamples_; }
    std::int64_t searchWindowSamples() const { return searchWindowSamples_; }
    std::int64_t energyWindowSamples() const { return energyWindowSamples_; }

    friend bool operator==(const Policy&, const Policy&) = default;

private:
    std::int64_t maximumSamples_;
    std::int64_t overlapSamples_;
    std::int64_t searchWindowSamples_;
    std::int64_t energyWindowSamples_;
};

// Cuts at the quietest window of the search stretch before each limit.
std::vector<AudioChunk> plan(std::span<const float> samples, const Policy& policy);
// Cuts at the limit only, for callers without the samples at hand.
std::vector<AudioChunk> plan(std::int64_t sampleCount, const Policy& policy);

} // namespace AudioChunkPlanner

} // namespace vell
