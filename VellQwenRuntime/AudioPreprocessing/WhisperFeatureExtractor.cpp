#include "VellQwenRuntime/AudioPreprocessing/WhisperFeatureExtractor.hpp"

#include "VellTensor/Ops/FFT.hpp"
#include "VellTensor/Ops/Ops.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace vell {

namespace t = vell::tensor;

WhisperFeatureExtractorError
WhisperFeatureExtractorError::unsupportedSampleRate(std::int64_t sampleRate) {
    return WhisperFeatureExtractorError(Case::unsupportedSampleRate, sampleRate,
                                        "Audio features need 16000 Hz audio, not " +
                                            std::to_string(sampleRate) + " Hz");
}

WhisperFeatureExtractorError WhisperFeatureExtractorError::filterbankNotInitialized() {
    return WhisperFeatureExtractorError(Case::filterbankNotInitialized, 0,
                                        "Mel filterbank not initialized");
}

WhisperFeatureExtractorError::WhisperFeatureExtractorError(Case errorCase, std::int64_t sampleRate,
                                                           std::string message)
    : Error(std::move(message)), case_(errorCase), sampleRate_(sampleRate) {}

namespace {

constexpr float largestFloat = std::numeric_limits<float>::max();
// Frames transformed per pass, so that the spectra of a long recording never sit in memory
// all at once: only its log-mel rows are kept until the floor is known.
constexpr std::int64_t framesPerPass = 4096;

// The periodic Hann window: the model was trained on denominator 400, not 399.
std::vector<float> makeHannWindow() {
    std::vector<float> window(static_cast<std::size_t>(WhisperFeatureExtractor::nFFT));
    for (std::size_t i = 0; i < window.size(); ++i) {
        const float angle = (static_cast<float>(i) * 6.2831855f) / 400.0f;
        window[i] = 0.5f * (1.0f - std::cos(angle));
    }
    return window;
}

// Slaney-scale triangles with area normalisation, built for the 512-point transform (257 bins),
// all in 32-bit floats so that the weights match the ones the model was trained with.
std::vector<float> makeMelFilterbank() {
    constexpr std::int64_t bins = WhisperFeatureExtractor::frequencyBins;
    constexpr std::int64_t bands = WhisperFeatureExtractor::nMels;
    constexpr std::int64_t points = bands + 2;
    constexpr float highestMel = 45.24564f; // the Slaney mel value of 8000 Hz

    std::vector<float> binHz(static_cast<std::size_t>(bins));
    for (std::int64_t k = 0; k < bins - 1; ++k) {
        binHz[static_cast<std::size_t>(k)] = static_cast<float>(k * 16000) * (1.0f / 512.0f);
    }
    binHz.back() = 8000.0f;

    std::vector<float> pointHz(static_cast<std::size_t>(points));
    for (std::int64_t i = 0; i < points; ++i) {
        const float mel =
            i == points - 1 ? highestMel
                            : (static_cast<float>(i) * highestMel) / static_cast<float>(points - 1);
        // Linear below 1000 Hz (mel 15), logarithmic above with step ln(6.4) / 27.
        pointHz[static_cast<std::size_t>(i)] =
            mel < 15.0f ? (mel * 200.0f) / 3.0f : 1000.0f * std::exp((mel - 15.0f) * 0.068751775f);
    }

    std::vector<float> filterbank(static_cast<std::size_t>(bands * bins), 0.0f);
    for (std::int64_t m = 0; m < bands; ++m) {
        const float low = pointHz[static_cast<std::size_t>(m)];
        const float centre = pointHz[static_cast<std::size_t>(m + 1)];
        const float high = pointHz[static_cast<std::size_t>(m + 2)];
        const float rise = centre - low;
        const float fall = high - centre;
        const float area = 2.0f / (high - low);
        for (std::int64_t k = 0; k < bins; ++k) {
            const float hz = binHz[static_cast<std::size_t>(k)];
            const float weight = std::min((hz - low) / rise, (high - hz) / fall);
            filterbank[static_cast<std::size_t>(m * bins + k)] =
                weight < 0.0f ? 0.0f : weight * area;
        }
    }
    return filterbank;
}

// Samples [begin, begin + length) of the signal reflected by half a frame on both sides (the
// edge sample is not repeated), so that frame e starts at 160·e and is centred on sample
// 160·e. Inputs of 200 samples or fewer saturate at their ends instead of reflecting again.
// Built per pass, so a long recording is never copied whole.
t::array reflectExtended(std::span<const float> audio, std::int64_t begin, std::int64_t length) {
    const auto n = static_cast<std::int64_t>(audio.size());
    constexpr std::int64_t half = WhisperFeatureExtractor::nFFT / 2;
    t::array extended = t::array::empty({length}, t::float32);
    float* out = extended.data<float>();
    for (std::int64_t i = begin; i < begin + length; ++i) {
        std::int64_t source = i - half;
        if (i < half)
            source = std::min(half - i, n - 1);
        if (i >= n + half)
            source = std::max<std::int64_t>(2 * n + half - 2 - i, 0);
        out[i - begin] = audio[static_cast<std::size_t>(source)];
    }
    return extended;
}

} // namespace

WhisperFeatureExtractor::WhisperFeatureExtractor()
    : hannWindow_(makeHannWindow()), melFilterbank_(makeMelFilterbank()),
      windowTensor_(hannWindow_, {nFFT}),
      // Powers are 4·|X|², the scale the model's training front end produced. Multiplying the
      // weights by 4 instead is exact in binary floating point and saves a pass per call.
      scaledFilterbankByBin_(t::contiguous(
          t::transpose(t::multiply(t::array(*melFilterbank_, {nMels, frequencyBins}), 4.0f)))) {}

std::int64_t WhisperFeatureExtractor::frameCount(std::int64_t sampleCount) noexcept {
    if (sampleCount <= 0)
        return 0;
    return std::min(sampleCount / hopLength, maxFrames);
}

t::array WhisperFeatureExtractor::process(std::span<const float> audio, std::int64_t rate) const {
    if (rate != sampleRate)
        throw WhisperFeatureExtractorError::unsupportedSampleRate(rate);
    return extractFeatures(audio);
}

t::array WhisperFeatureExtractor::extractFeatures(std::span<const float> audio) const {
    if (!melFilterbank_)
        throw WhisperFeatureExtractorError::filterbankNotInitialized();
    const auto n = static_cast<std::int64_t>(audio.size());
    const std::int64_t kept = frameCount(n);
    if (kept == 0)
        return t::zeros({nMels, 0});

    // Every frame is analysed, including the one the result drops and any beyond the kept
    // 1,200 s: the dynamic-range floor is relative to the loudest of them all. The log-mel rows
    // go straight into the result; the floor and the scale follow once it is known.
    const std::int64_t frames = n / hopLength + 1;
    t::array features = t::array::empty({nMels, kept}, t::float32);
    float loudest = -std::numeric_limits<float>::infinity();
    for (std::int64_t first = 0; first < frames; first += framesPerPass) {
        const std::int64_t count = std::min(framesPerPass, frames - first);
        const t::array extended =
            reflectExtended(audio, first * hopLength, (count - 1) * hopLength + nFFT);
        const t::array framed = t::as_strided(extended, {count, nFFT}, {hopLength, 1});
        const t::array spectrum =
            t::fft::rfft(t::multiply(framed, windowTensor_), static_cast<int>(paddedFFT), -1);
        // The squared magnitudes of the unnormalised transform; their factor 4 sits in the
        // filter bank tensor.
        const t::array energies = t::matmul(t::square(t::abs(spectrum)), scaledFilterbankByBin_);
        const t::array logEnergies = t::log10(t::clip(energies, 1e-10f, largestFloat));
        loudest = std::max(loudest, t::max(logEnergies).item<float>());
        if (first < kept) {
            const t::array keptRows = t::slice(logEnergies, 0, 0, std::min(count, kept - first));
            features = t::slice_update(std::move(features), t::transpose(keptRows), {0, first});
        }
    }

    const t::array floorValue(loudest - 8.0f);
    for (std::int64_t first = 0; first < kept; first += framesPerPass) {
        t::array scaled;
        {
            const t::array columns =
                t::slice(features, 1, first, std::min(first + framesPerPass, kept));
            scaled = t::add(t::multiply(t::maximum(columns, floorValue), 0.25f), 1.0f);
        }
        features = t::slice_update(std::move(features), scaled, {0, first});
    }
    return features;
}

} // namespace vell
