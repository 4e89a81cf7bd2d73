#include "VellPlatform/SpeechEngine/SoxrSampleRateConverter.hpp"

#include "VellCore/Diagnostics/PlatformError.hpp"

#include <cmath>
#include <soxr.h>

namespace vell::platform {
namespace {

struct SoxrDeleter {
    void operator()(soxr* handle) const { soxr_delete(handle); }
};

class SoxrSampleRateConverter final : public AudioSampleRateConverter {
public:
    explicit SoxrSampleRateConverter(soxr_t handle) : handle_(handle) {}

    SampleRateConversion convert(std::span<const float> input,
                                 std::size_t outputCapacity) override {
        SampleRateConversion result;
        std::vector<float> output(outputCapacity);
        std::size_t consumed = 0;
        std::size_t produced = 0;
        // soxr may stop early when the output fills; the caller sized it for the whole block,
        // so keep feeding until the input is used up or no room is left.
        while (consumed < input.size() && produced < output.size()) {
            std::size_t used = 0;
            std::size_t made = 0;
            const soxr_error_t error =
                soxr_process(handle_.get(), input.data() + consumed, input.size() - consumed, &used,
                             output.data() + produced, output.size() - produced, &made);
            if (error != nullptr) {
                result.status = SampleRateConversion::Status::error;
                result.error = std::make_exception_ptr(
                    PlatformError(std::string(PlatformError::mediaDomain), 0, error));
                return result;
            }
            consumed += used;
            produced += made;
            if (used == 0 && made == 0) {
                break;
            }
        }
        output.resize(produced);
        result.samples = std::move(output);
        return result;
    }

private:
    std::unique_ptr<soxr, SoxrDeleter> handle_;
};

} // namespace

bool SoxrSampleRateConverterFactory::canDescribeFormat(double sampleRate) const {
    return std::isfinite(sampleRate) && sampleRate > 0;
}

std::unique_ptr<AudioSampleRateConverter>
SoxrSampleRateConverterFactory::makeConverter(double inputRate, double outputRate,
                                              SampleRateConverterQuality quality) {
    if (!canDescribeFormat(inputRate) || !canDescribeFormat(outputRate)) {
        return nullptr;
    }
    const soxr_quality_spec_t spec =
        soxr_quality_spec(quality == SampleRateConverterQuality::high ? SOXR_HQ : SOXR_MQ, 0);
    soxr_error_t error = nullptr;
    soxr_t handle = soxr_create(inputRate, outputRate, 1, &error, nullptr, &spec, nullptr);
    if (handle == nullptr || error != nullptr) {
        if (handle != nullptr) {
            soxr_delete(handle);
        }
        return nullptr;
    }
    return std::make_unique<SoxrSampleRateConverter>(handle);
}

} // namespace vell::platform
