#pragma once

// Samples of one audio window to the normalised log-mel features the conformer encoder reads:
// pre-emphasis, centred framing with zero padding, a Hann window shorter than the FFT, power
// spectrum, a Slaney mel filter bank, a guarded natural logarithm, and per-mel-bin
// normalisation over the frames that hold audio (frames past the audio are zeroed). No dither:
// the same samples always give the same features.
//
// Immutable after construction; `extract` may run on any thread.

#include "VellTensor/Core/Array.hpp"

#include <cstdint>
#include <vector>

namespace vell {

class CohereAudioFrontend {
public:
    CohereAudioFrontend(std::int64_t sampleRate, std::int64_t nFFT, std::int64_t winLength,
                        std::int64_t hopLength, std::int64_t melBins);

    // Mono samples at `sampleRate()` → float32 [1, melBins, frames]. Accepts any array.
    tensor::array extract(const std::vector<float>& samples) const;

    std::int64_t sampleRate() const { return sampleRate_; }
    std::int64_t melBins() const { return melBins_; }
    const tensor::array& window() const { return window_; }
    const tensor::array& filters() const { return filters_; }

    static std::vector<float> preEmphasized(const std::vector<float>& samples, float factor);
    static std::vector<float> centeredHann(std::int64_t nFFT, std::int64_t winLength);
    // [nFFT / 2 + 1, melBins], FFT bin major.
    static std::vector<float> slaneyFilters(std::int64_t sampleRate, std::int64_t nFFT,
                                            std::int64_t melBins);

private:
    std::int64_t sampleRate_, nFFT_, winLength_, hopLength_, melBins_;
    tensor::array window_;
    tensor::array filters_;
};

} // namespace vell
