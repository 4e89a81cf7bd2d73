#include "VellLocalDiarization/Nemotron/NemotronStreamingResampler.hpp"

#include "VellCore/Diagnostics/DiagnosticClassification.hpp"
#include "VellCore/Diagnostics/VellError.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

namespace vell {
namespace {

using Reason = DiagnosticCause::Reason;

[[noreturn]] void fail(const char* detail, Reason reason) {
    throw VellError::modelUnavailable(detail, DiagnosticCause::plain(reason));
}

constexpr auto maximumFrames = static_cast<double>(std::numeric_limits<std::uint32_t>::max());

} // namespace

NemotronStreamingResampler::NemotronStreamingResampler(
    platform::AudioSampleRateConverterFactory& converters)
    : converters_(converters) {}

std::vector<float> NemotronStreamingResampler::process(std::span<const float> samples,
                                                       double rate) {
    if (samples.empty()) {
        return {};
    }
    if (!std::isfinite(rate) || rate < 8000 || rate > 384000) {
        fail("Speaker audio sample rate is invalid.", Reason::audioFormatInvalid);
    }
    if (rate == outputRate) {
        converter_.reset();
        inputRate_ = outputRate;
        return {samples.begin(), samples.end()};
    }
    if (!converters_.canDescribeFormat(rate) || !converters_.canDescribeFormat(outputRate)) {
        fail("Speaker audio format is unavailable.", Reason::audioFormatInvalid);
    }
    if (converter_ == nullptr || inputRate_ != rate) {
        converter_ =
            converters_.makeConverter(rate, outputRate, platform::SampleRateConverterQuality::high);
        inputRate_ = rate;
        if (converter_ == nullptr) {
            fail("Speaker audio converter is unavailable.", Reason::audioConversionFailed);
        }
    }
    const double capacity = std::ceil(static_cast<double>(samples.size()) * outputRate / rate) + 64;
    // A block and its output must fit the converter's 32-bit frame counts.
    if (static_cast<double>(samples.size()) > maximumFrames || capacity > maximumFrames) {
        fail("Speaker audio converter is unavailable.", Reason::audioConversionFailed);
    }
    platform::SampleRateConversion result =
        converter_->convert(samples, static_cast<std::size_t>(capacity));
    if (result.status == platform::SampleRateConversion::Status::error || result.error) {
        throw VellError::modelUnavailable(
            "Speaker audio conversion failed.",
            causeAtStage(Reason::audioConversionFailed, result.error));
    }
    if (!result.samples) {
        throw VellError::modelUnavailable("Speaker audio conversion failed.",
                                          causeAtStage(Reason::audioConversionFailed));
    }
    return std::move(*result.samples);
}

} // namespace vell
