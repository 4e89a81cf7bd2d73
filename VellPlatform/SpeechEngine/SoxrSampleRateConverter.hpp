#pragma once

// The Linux sample-rate converter: libsoxr in streaming mode.

#include "VellPlatform/SpeechEngine/AudioSampleRateConverter.hpp"

namespace vell::platform {

class SoxrSampleRateConverterFactory final : public AudioSampleRateConverterFactory {
public:
    bool canDescribeFormat(double sampleRate) const override;
    std::unique_ptr<AudioSampleRateConverter>
    makeConverter(double inputRate, double outputRate, SampleRateConverterQuality quality) override;
};

} // namespace vell::platform
