#include "VellCohereRuntime/AudioFrontend/CohereAudioFrontend.hpp"

#include "VellTensor/Ops/FFT.hpp"
#include "VellTensor/Ops/Ops.hpp"

#include <algorithm>
#include <cmath>

namespace vell {

namespace ts = vell::tensor;

namespace {

constexpr float slaneyStep = 66.666664f;
constexpr float slaneyBreakMel = 15.000001f;
constexpr float slaneyLogStep = 0.068751775f;

float hzToMel(float f) {
    return f < 1000.0f ? f / slaneyStep : slaneyBreakMel + std::log(f / 1000.0f) / slaneyLogStep;
}

float melToHz(float m) {
    return m < slaneyBreakMel ? slaneyStep * m
                              : 1000.0f * std::exp((m - slaneyBreakMel) * slaneyLogStep);
}

} // namespace

CohereAudioFrontend::CohereAudioFrontend(std::int64_t sampleRate, std::int64_t nFFT,
                                         std::int64_t winLength, std::int64_t hopLength,
                                         std::int64_t melBins)
    : sampleRate_(sampleRate), nFFT_(nFFT), winLength_(winLength), hopLength_(hopLength),
      melBins_(melBins), window_(centeredHann(nFFT, winLength), {nFFT}),
      filters_(slaneyFilters(sampleRate, nFFT, melBins), {nFFT / 2 + 1, melBins}) {}

std::vector<float> CohereAudioFrontend::preEmphasized(const std::vector<float>& samples,
                                                      float factor) {
    std::vector<float> out(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        out[i] = i == 0 ? samples[0] : samples[i] - factor * samples[i - 1];
    }
    return out;
}

std::vector<float> CohereAudioFrontend::centeredHann(std::int64_t nFFT, std::int64_t winLength) {
    std::vector<float> w(static_cast<std::size_t>(std::max<std::int64_t>(nFFT, 0)), 0.0f);
    const std::int64_t offset = std::max<std::int64_t>((nFFT - winLength) / 2, 0);
    const float denominator = static_cast<float>(std::max<std::int64_t>(winLength - 1, 1));
    constexpr float twoPi = 6.2831850f;
    for (std::int64_t i = 0; i < std::min(nFFT, winLength) && offset + i < nFFT; ++i) {
        w[static_cast<std::size_t>(offset + i)] =
            0.5f * (1.0f - std::cos(twoPi * static_cast<float>(i) / denominator));
    }
    return w;
}

std::vector<float> CohereAudioFrontend::slaneyFilters(std::int64_t sampleRate, std::int64_t nFFT,
                                                      std::int64_t melBins) {
    const std::int64_t bins = nFFT / 2 + 1;
    const float melMax = hzToMel(static_cast<float>(sampleRate) / 2.0f);
    std::vector<float> hz(static_cast<std::size_t>(melBins + 2));
    for (std::int64_t j = 0; j < melBins + 2; ++j) {
        hz[static_cast<std::size_t>(j)] =
            melToHz(melMax * static_cast<float>(j) / static_cast<float>(melBins + 1));
    }
    std::vector<float> weights(static_cast<std::size_t>(bins * melBins), 0.0f);
    for (std::int64_t i = 0; i < bins; ++i) {
        const float f = static_cast<float>(sampleRate * i) / static_cast<float>(nFFT);
        for (std::int64_t k = 0; k < melBins; ++k) {
            const float l = hz[static_cast<std::size_t>(k)];
            const float p = hz[static_cast<std::size_t>(k + 1)];
            const float r = hz[static_cast<std::size_t>(k + 2)];
            const float lower = (f - l) / std::max(p - l, 1e-12f);
            const float upper = (r - f) / std::max(r - p, 1e-12f);
            float smaller = std::min(lower, upper);
            if (std::isnan(smaller)) {
                smaller = 0;
            }
            weights[static_cast<std::size_t>(i * melBins + k)] =
                std::max(0.0f, smaller) * 2.0f / std::max(r - l, 1e-12f);
        }
    }
    return weights;
}

ts::array CohereAudioFrontend::extract(const std::vector<float>& samples) const {
    const auto n = static_cast<std::int64_t>(samples.size());
    const std::int64_t half = nFFT_ / 2;
    ts::array y(preEmphasized(samples, 0.97f), {n});
    y = ts::pad(y, {{half, half}});
    const std::int64_t padded = n + 2 * half;
    const std::int64_t frames = std::max<std::int64_t>(1, (padded - nFFT_) / hopLength_ + 1);
    ts::array framed = ts::as_strided(y, {frames, nFFT_}, {hopLength_, 1});
    framed = ts::multiply(framed, window_);
    const ts::array spectrum = ts::fft::rfft(framed, static_cast<int>(nFFT_), -1);
    const ts::array power = ts::square(ts::abs(spectrum));
    const ts::array mel = ts::matmul(power, filters_);
    ts::array logMel = ts::log(ts::add(mel, ts::array(5.9604645e-8f)));
    ts::array x = ts::expand_dims(ts::transpose(logMel, {1, 0}), 0); // [1, melBins, F]

    const std::int64_t hop = hopLength_ < 2 ? 1 : hopLength_;
    const std::int64_t valid = std::min(frames, n / hop);
    if (valid < 1) {
        return ts::zeros(x.shape(), ts::float32);
    }
    const ts::array head = ts::slice(x, 2, 0, valid);
    const ts::array mean = ts::mean(head, 2, true);
    ts::array variance = ts::zeros_like(mean);
    if (valid > 1) {
        variance = ts::divide(ts::sum(ts::square(ts::subtract(head, mean)), 2, true),
                              ts::array(static_cast<float>(valid - 1)));
    }
    ts::array z = ts::divide(ts::subtract(x, mean), ts::add(ts::sqrt(variance), ts::array(1e-5f)));
    if (valid >= frames) {
        return z;
    }
    const ts::array keep =
        ts::less(ts::arange(static_cast<int>(frames)), ts::array(static_cast<int>(valid)));
    return ts::where(ts::reshape(keep, {1, 1, frames}), z, ts::zeros({1}, ts::float32));
}

} // namespace vell
