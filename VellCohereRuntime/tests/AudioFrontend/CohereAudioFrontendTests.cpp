#include "VellCohereRuntime/AudioFrontend/CohereAudioFrontend.hpp"
#include "VellTensor/Ops/Ops.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>

namespace vell {
namespace {

CohereAudioFrontend frontend() {
    return {16000, 512, 400, 160, 128};
}

TEST(CohereAudioFrontend, FrameCountsAndZeroedTail) {
    const auto f = frontend();
    const std::pair<std::size_t, std::int64_t> rows[] = {{0, 1}, {159, 1}, {160, 2}, {16000, 101}};
    std::mt19937 random(3);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    for (const auto& [n, frames] : rows) {
        std::vector<float> samples(n);
        for (auto& s : samples) {
            s = noise(random);
        }
        const auto x = f.extract(samples);
        ASSERT_EQ(x.shape(), (tensor::Shape{1, 128, frames})) << n;
        const auto values = x.to_vector<float>();
        const std::int64_t valid = static_cast<std::int64_t>(n) / 160;
        for (std::int64_t bin = 0; bin < 128; ++bin) {
            double sum = 0;
            for (std::int64_t t = 0; t < frames; ++t) {
                const float v = values[static_cast<std::size_t>(bin * frames + t)];
                if (t >= valid || valid <= 1) {
                    EXPECT_EQ(v, 0.0f) << n << " bin " << bin << " frame " << t;
                } else {
                    sum += v;
                }
            }
            if (valid > 1) {
                EXPECT_NEAR(sum / static_cast<double>(valid), 0.0, 1e-4);
            }
        }
    }
}

TEST(CohereAudioFrontend, WindowAndFilterBankShapes) {
    const auto window = CohereAudioFrontend::centeredHann(512, 400);
    ASSERT_EQ(window.size(), 512u);
    for (int i = 0; i < 56; ++i) {
        EXPECT_EQ(window[static_cast<std::size_t>(i)], 0.0f);
        EXPECT_EQ(window[static_cast<std::size_t>(511 - i)], 0.0f);
    }
    EXPECT_NEAR(window[56], 0.0f, 1e-6f);
    EXPECT_NEAR(window[455], 0.0f, 1e-6f);
    const auto top = std::max_element(window.begin(), window.end()) - window.begin();
    EXPECT_TRUE(top == 255 || top == 256);
    EXPECT_NEAR(window[255], window[256], 1e-6f);

    const auto filters = CohereAudioFrontend::slaneyFilters(16000, 512, 128);
    ASSERT_EQ(filters.size(), 257u * 128u);
    for (int k = 0; k < 128; ++k) {
        EXPECT_EQ(filters[static_cast<std::size_t>(k)], 0.0f); // 0 Hz
    }
    // The top filter rises towards 8000 Hz and reaches zero only there.
    EXPECT_GT(filters[256 * 128 - 128 + 127], 0.0f);
    EXPECT_NEAR(filters[256 * 128 + 127], 0.0f, 1e-6f);
}

// A direct reading of the feature definition for a few frames, without the tensor library.
TEST(CohereAudioFrontend, MatchesADirectComputation) {
    const CohereAudioFrontend f(16000, 64, 50, 20, 8);
    std::vector<float> samples(200);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] =
            std::sin(0.05f * static_cast<float>(i)) + 0.1f * std::cos(0.9f * static_cast<float>(i));
    }
    const auto emphasized = CohereAudioFrontend::preEmphasized(samples, 0.97f);
    const auto window = CohereAudioFrontend::centeredHann(64, 50);
    const auto filters = CohereAudioFrontend::slaneyFilters(16000, 64, 8);
    const std::int64_t frames = 200 / 20 + 1, valid = 10;
    std::vector<double> logMel(static_cast<std::size_t>(8 * frames));
    for (std::int64_t t = 0; t < frames; ++t) {
        std::vector<double> power(33);
        for (int k = 0; k < 33; ++k) {
            std::complex<double> sum = 0;
            for (int j = 0; j < 64; ++j) {
                const std::int64_t at = t * 20 + j - 32;
                const double s = at >= 0 && at < 200 ? emphasized[static_cast<std::size_t>(at)] : 0;
                sum += s * window[static_cast<std::size_t>(j)] *
                       std::polar(1.0, -2 * M_PI * k * j / 64.0);
            }
            power[static_cast<std::size_t>(k)] = std::norm(sum);
        }
        for (int m = 0; m < 8; ++m) {
            double mel = 0;
            for (int k = 0; k < 33; ++k) {
                mel += power[static_cast<std::size_t>(k)] *
                       filters[static_cast<std::size_t>(k * 8 + m)];
            }
            logMel[static_cast<std::size_t>(m * frames + t)] = std::log(mel + 5.9604645e-8);
        }
    }
    const auto actual = f.extract(samples).to_vector<float>();
    for (int m = 0; m < 8; ++m) {
        double mean = 0, variance = 0;
        for (std::int64_t t = 0; t < valid; ++t) {
            mean += logMel[static_cast<std::size_t>(m * frames + t)];
        }
        mean /= valid;
        for (std::int64_t t = 0; t < valid; ++t) {
            variance += std::pow(logMel[static_cast<std::size_t>(m * frames + t)] - mean, 2);
        }
        variance /= valid - 1;
        for (std::int64_t t = 0; t < frames; ++t) {
            const double expected =
                t < valid ? (logMel[static_cast<std::size_t>(m * frames + t)] - mean) /
                                (std::sqrt(variance) + 1e-5)
                          : 0.0;
            EXPECT_NEAR(actual[static_cast<std::size_t>(m * frames + t)], expected, 2e-3)
                << m << "," << t;
        }
    }
}

} // namespace
} // namespace vell
