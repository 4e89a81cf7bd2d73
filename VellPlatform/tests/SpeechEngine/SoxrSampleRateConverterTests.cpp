#include "VellPlatform/SpeechEngine/SoxrSampleRateConverter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <soxr.h>

namespace vell::platform {
namespace {

std::vector<float> tone(std::size_t count, double rate) {
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / rate;
        samples[i] = static_cast<float>(0.4 * std::sin(2 * std::numbers::pi * 440 * t) +
                                        0.2 * std::sin(2 * std::numbers::pi * 3100 * t));
    }
    return samples;
}

std::vector<float> oneShot(const std::vector<float>& input, double from, double to) {
    const soxr_quality_spec_t spec = soxr_quality_spec(SOXR_HQ, 0);
    std::vector<float> output(static_cast<std::size_t>(std::ceil(input.size() * to / from)) + 64);
    std::size_t produced = 0;
    soxr_oneshot(from, to, 1, input.data(), input.size(), nullptr, output.data(), output.size(),
                 &produced, nullptr, &spec, nullptr);
    output.resize(produced);
    return output;
}

struct BlockCase {
    double inputRate;
    std::vector<std::size_t> blocks;
};

class SoxrBlocks : public ::testing::TestWithParam<BlockCase> {};

// Fed in uneven blocks, the stream is the one-shot conversion of the whole signal, minus the
// tail the filter still holds (never drained).
TEST_P(SoxrBlocks, BlocksJoinWithoutSeams) {
    const BlockCase& c = GetParam();
    std::size_t total = 0;
    for (std::size_t block : c.blocks) {
        total += block;
    }
    const std::vector<float> input = tone(total, c.inputRate);
    SoxrSampleRateConverterFactory factory;
    auto converter = factory.makeConverter(c.inputRate, 16000, SampleRateConverterQuality::high);
    ASSERT_NE(converter, nullptr);
    std::vector<float> streamed;
    std::size_t offset = 0;
    for (std::size_t block : c.blocks) {
        const auto capacity =
            static_cast<std::size_t>(std::ceil(block * 16000.0 / c.inputRate)) + 64;
        SampleRateConversion result =
            converter->convert(std::span<const float>(input).subspan(offset, block), capacity);
        offset += block;
        ASSERT_EQ(result.status, SampleRateConversion::Status::haveData);
        ASSERT_TRUE(result.samples.has_value());
        streamed.insert(streamed.end(), result.samples->begin(), result.samples->end());
    }
    const std::vector<float> whole = oneShot(input, c.inputRate, 16000);
    ASSERT_LE(streamed.size(), whole.size());
    // Most of the signal comes out while streaming; only the filter's delay stays inside.
    EXPECT_GT(streamed.size(), whole.size() * 8 / 10);
    for (std::size_t i = 0; i < streamed.size(); ++i) {
        ASSERT_NEAR(streamed[i], whole[i], 1e-5) << "sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, SoxrBlocks,
                         ::testing::Values(BlockCase{48000, {4800, 4800, 4800, 4800, 4800}},
                                           BlockCase{48000, {1, 479, 4801, 3, 9000, 5000}},
                                           BlockCase{44100, {4410, 1000, 7000, 2000}},
                                           BlockCase{8000, {800, 1600, 123, 4000}}));

TEST(SoxrSampleRateConverter, RefusesRatesItCannotDescribe) {
    SoxrSampleRateConverterFactory factory;
    for (double rate : {0.0, -8000.0, std::nan(""), double(INFINITY)}) {
        EXPECT_FALSE(factory.canDescribeFormat(rate)) << rate;
        EXPECT_EQ(factory.makeConverter(rate, 16000, SampleRateConverterQuality::high), nullptr)
            << rate;
    }
}

} // namespace
} // namespace vell::platform
