#pragma once

#include "VellPlatform/SpeechEngine/AudioSampleRateConverter.hpp"

#include <string>
#include <vector>

namespace vell::platform::testing {

// A converter factory whose every step can be made to fail. Its converters "resample" by
// repeating or dropping samples at the rate ratio, which is enough to see which converter a
// block went through; each call is recorded.
class FakeAudioSampleRateConverterFactory final : public AudioSampleRateConverterFactory {
public:
    struct Call {
        double inputRate = 0;
        std::size_t inputCount = 0;
        std::size_t outputCapacity = 0;
        int converter = 0; // which converter, by the order they were made (1, 2, ...)
    };

    // Failures to play.
    bool describesFormats = true;
    bool makesConverters = true;
    bool reportsErrorStatus = false;
    std::exception_ptr reportedError;
    bool omitsOutput = false;

    std::vector<double> madeFor; // the input rate of each converter made
    std::vector<Call> calls;

    bool canDescribeFormat(double) const override { return describesFormats; }

    std::unique_ptr<AudioSampleRateConverter> makeConverter(double inputRate, double outputRate,
                                                            SampleRateConverterQuality) override {
        if (!makesConverters) {
            return nullptr;
        }
        madeFor.push_back(inputRate);
        return std::make_unique<Converter>(*this, inputRate, outputRate,
                                           static_cast<int>(madeFor.size()));
    }

private:
    class Converter final : public AudioSampleRateConverter {
    public:
        Converter(FakeAudioSampleRateConverterFactory& owner, double inputRate, double outputRate,
                  int number)
            : owner_(owner), inputRate_(inputRate), outputRate_(outputRate), number_(number) {}

        SampleRateConversion convert(std::span<const float> input,
                                     std::size_t outputCapacity) override {
            owner_.calls.push_back({inputRate_, input.size(), outputCapacity, number_});
            SampleRateConversion result;
            result.error = owner_.reportedError;
            if (owner_.reportsErrorStatus) {
                result.status = SampleRateConversion::Status::error;
            }
            if (owner_.omitsOutput) {
                return result;
            }
            std::vector<float> out;
            const double step = inputRate_ / outputRate_;
            for (double position = 0;
                 position < static_cast<double>(input.size()) && out.size() < outputCapacity;
                 position += step) {
                out.push_back(input[static_cast<std::size_t>(position)]);
            }
            result.samples = std::move(out);
            return result;
        }

    private:
        FakeAudioSampleRateConverterFactory& owner_;
        double inputRate_;
        double outputRate_;
        int number_;
    };
};

} // namespace vell::platform::testing
