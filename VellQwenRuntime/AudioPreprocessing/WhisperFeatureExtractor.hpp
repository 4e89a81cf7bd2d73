#pragma once

#include "VellCore/Foundation/Error.hpp"
#include "VellTensor/Core/Array.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vell {

// A caller handed the extractor something it cannot turn into features.
class WhisperFeatureExtractorError : public Error {
public:
    enum class Case { unsupportedSampleRate, filterbankNotInitialized };

    static WhisperFeatureExtractorError unsupportedSampleRate(std::int64_t sampleRate);
    static WhisperFeatureExtractorError filterbankNotInitialized();

    Case errorCase() const noexcept { return case_; }
    // The rejected rate of `unsupportedSampleRate`; 0 otherwise.
    std::int64_t sampleRate() const noexcept { return sampleRate_; }

private:
    WhisperFeatureExtractorError(Case errorCase, std::int64_t sampleRate, std::string message);
    Case case_;
    std::int64_t sampleRate_;
};

// The model's front end: 16 kHz mono float samples become a 128-band log-mel spectrogram, one
// frame every 10 ms, compressed and scaled into the range the audio encoder was trained on.
//
// Everything it holds is fixed by the constructor; extraction keeps its working buffers local
// to the call, so one extractor may serve any number of threads at once.
class WhisperFeatureExtractor {
public:
    static constexpr std::int64_t sampleRate = 16000; // the only accepted input rate, in Hz
    static constexpr std::int64_t nFFT = 400;         // frame length in samples (25 ms)
    static constexpr std::int64_t hopLength = 160;    // distance between frame starts (10 ms)
    static constexpr std::int64_t nMels = 128;        // mel bands
    static constexpr std::int64_t chunkLength = 30;   // the model's nominal window in seconds
    static constexpr std::int64_t paddedFFT = 512;    // each frame is zero-filled to this length
    static constexpr std::int64_t log2PaddedFFT = 9;
    static constexpr std::int64_t frequencyBins = paddedFFT / 2 + 1; // 257
    // Frames kept at most (1,200 s of audio); later audio is ignored.
    static constexpr std::int64_t maxFrames = 120'000;

    // Builds the analysis window and the mel filter bank.
    WhisperFeatureExtractor();

    // Log-mel features [128, T] (float32) of mono 16 kHz samples, T = frameCount(samples.size()).
    // Fewer than 160 samples (none included) give an empty [128, 0] result: callers check
    // frameCount first, since the encoder has nothing to encode then.
    tensor::array extractFeatures(std::span<const float> audio) const;
    // extractFeatures for audio at `sampleRate`; any rate but 16000 throws
    // WhisperFeatureExtractorError::unsupportedSampleRate (the extractor never resamples).
    tensor::array process(std::span<const float> audio, std::int64_t sampleRate) const;

    // Feature frames that `sampleCount` samples give: min(⌊n / 160⌋, 120,000).
    static std::int64_t frameCount(std::int64_t sampleCount) noexcept;

    // The filter bank, 128 rows of 257 frequency bins (row-major by band).
    const std::optional<std::vector<float>>& melFilterbank() const noexcept {
        return melFilterbank_;
    }
    // The periodic Hann window of 400 samples.
    const std::vector<float>& hannWindow() const noexcept { return hannWindow_; }

private:
    std::vector<float> hannWindow_;
    std::optional<std::vector<float>> melFilterbank_;
    tensor::array windowTensor_;          // hannWindow_ as [400]
    tensor::array scaledFilterbankByBin_; // 4 × the filter bank, transposed: [257, 128]
};

} // namespace vell
