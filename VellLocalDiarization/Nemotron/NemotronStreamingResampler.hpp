#pragma once

// Converts a live stream's mono samples to the model's 16 kHz. The converter is made once per
// input rate and kept across blocks, so a stream is resampled without seams; it is never told
// that the input ended, so its filter tail is not drained. Used from its engine's executor
// only. Errors: `VellError` case `modelUnavailable` with the messages of the four failure
// roads (invalid rate, format, converter, conversion).

#include "VellPlatform/SpeechEngine/AudioSampleRateConverter.hpp"

#include <memory>
#include <span>
#include <vector>

namespace vell {

class NemotronStreamingResampler {
public:
    static constexpr double outputRate = 16000;

    explicit NemotronStreamingResampler(platform::AudioSampleRateConverterFactory& converters);

    // The samples at 16 kHz; an empty block returns at once. Throws `VellError`.
    std::vector<float> process(std::span<const float> samples, double inputRate);

    // The rate the held converter was made for (0 before the first block).
    double inputRate() const { return inputRate_; }
    bool holdsConverter() const { return converter_ != nullptr; }

private:
    platform::AudioSampleRateConverterFactory& converters_;
    std::unique_ptr<platform::AudioSampleRateConverter> converter_;
    double inputRate_ = 0;
};

} // namespace vell
