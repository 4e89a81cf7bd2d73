#pragma once

// The platform's block-by-block sample-rate converter for mono 32-bit float audio. A converter
// is made for one pair of rates and keeps its filter state from one `convert` call to the
// next, so a stream fed in blocks is resampled without seams. It is never told that the input
// has ended: what its filter still holds when the stream stops is not drained.
//
// Threading: a converter is used by one owner at a time; the factory may be called from any
// thread.

#include <cstddef>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace vell::platform {

// How carefully the converter filters; `high` is the level speaker separation asks for.
enum class SampleRateConverterQuality { medium, high };

// What one `convert` call ended with.
struct SampleRateConversion {
    enum class Status { haveData, error };
    Status status = Status::haveData;
    // The error the converter reported, if any (it may report one with either status).
    std::exception_ptr error;
    // The converted frames; absent when the converter produced no output buffer at all.
    std::optional<std::vector<float>> samples;
};

class AudioSampleRateConverter {
public:
    virtual ~AudioSampleRateConverter() = default;
    // Converts one block, continuing the stream of earlier blocks. `outputCapacity` bounds the
    // frames returned. Never throws: failures come back in the result.
    virtual SampleRateConversion convert(std::span<const float> input,
                                         std::size_t outputCapacity) = 0;
};

class AudioSampleRateConverterFactory {
public:
    virtual ~AudioSampleRateConverterFactory() = default;
    // Whether the platform can describe mono 32-bit float audio at `sampleRate`.
    virtual bool canDescribeFormat(double sampleRate) const = 0;
    // A converter from `inputRate` to `outputRate`, starting with empty filter state and no
    // priming; null when the platform cannot make one.
    virtual std::unique_ptr<AudioSampleRateConverter>
    makeConverter(double inputRate, double outputRate, SampleRateConverterQuality quality) = 0;
};

} // namespace vell::platform
