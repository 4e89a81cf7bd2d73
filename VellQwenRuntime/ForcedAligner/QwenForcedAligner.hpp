#pragma once

// Finds where each word of a known text lies in up to 20 s of speech. The words go into the
// prompt behind the audio, each followed by two timestamp slots; one forward pass of the
// decoder is made and a classification head reads a time class (k × 80 ms) at every slot. The
// classes are then repaired to be non-decreasing, or the result is refused.
//
// Threading: no lock and no executor of its own. One owner calls it at a time, and every call
// (load, align, unload) runs while that owner holds the tensor-runtime lease.

#include "VellQwenRuntime/AudioEncoder/Qwen3AudioEncoder.hpp"
#include "VellQwenRuntime/AudioEncoder/Qwen3AudioEncoderConfig.hpp"
#include "VellQwenRuntime/AudioPreprocessing/WhisperFeatureExtractor.hpp"
#include "VellQwenRuntime/Config/TextDecoderConfig.hpp"
#include "VellQwenRuntime/QuantizedTextDecoder/QuantizedTextDecoder.hpp"
#include "VellQwenRuntime/Tokenizer/Qwen3Tokenizer.hpp"
#include "VellQwenRuntime/WeightLoading/QwenAlignmentError.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vell {

// Where one word lies, in seconds from the first sample handed to the aligner.
struct QwenAlignmentPrediction {
    double startTime = 0;
    double endTime = 0;

    friend bool operator==(const QwenAlignmentPrediction&,
                           const QwenAlignmentPrediction&) = default;
};

class QwenForcedAligner final {
public:
    static constexpr std::int64_t maxSamples = 320000; // 20 s at 16 kHz
    static constexpr std::int64_t maxWords = 256;
    static constexpr double secondsPerClass = 0.08; // the width of one time class

    // The shape of the model. The shipped aligner's is fixed in code (`standard`); nothing is
    // read from the model folder but weights and tokenizer files.
    struct Configuration {
        Qwen3AudioEncoderConfig audioEncoder; // the audio tower; outputDim = the decoder's width
        TextDecoderConfig textDecoder;        // the quantized decoder
        std::int64_t timestampClasses = 5000; // outputs of the classification head

        // 0.6B aligner: the forced-aligner audio tower and an 8-bit, 28-layer, 152,064-token
        // decoder.
        static const Configuration& standard();
    };

    // The token ids of the words followed by their timestamp slots, and the slots' indexes.
    struct Slots {
        std::vector<std::int64_t> ids;
        std::vector<std::int64_t> positions;

        friend bool operator==(const Slots&, const Slots&) = default;
    };
    using Encoder = std::function<std::vector<std::int64_t>(std::string_view)>;

    // Loads the aligner from an installed model folder. Throws Qwen3ASRLoadError::missingFile
    // for the first of "model.safetensors", "vocab.json", "merges.txt" that is absent (before
    // anything is allocated), the tokenizer's errors, and the weight loader's
    // QwenAlignmentError::weightMismatch / ::missingWeightKeys or WeightLoadingError; after a
    // failed weight load the half-built modules are emptied and no aligner is handed out.
    static std::unique_ptr<QwenForcedAligner> load(const std::filesystem::path& directory);
    static std::unique_ptr<QwenForcedAligner> load(const std::filesystem::path& directory,
                                                   const Configuration& configuration);

    // One prediction per word, in word order, each time a multiple of 80 ms. `samples` are mono
    // 16 kHz floats. Throws QwenAlignmentError: unloaded after unload(); invalidInput for 0 or
    // more than 320,000 samples, a non-finite sample, 0 or more than 256 words, or times that
    // cannot be repaired; unencodableText for a word with nothing to align.
    std::vector<QwenAlignmentPrediction> align(std::span<const float> samples,
                                               const std::vector<std::string>& words);

    // Empties every parameter and clears the buffer cache; for good (no reload on this object).
    // Does nothing on an unloaded aligner.
    void unload();
    bool isLoaded() const noexcept { return loaded_; }

    // The words' ids, each word followed by two timestamp slots, from the kept letters, digits,
    // combining marks and apostrophes of each word. Throws QwenAlignmentError::unencodableText
    // when a word keeps nothing or `encode` gives it no ids.
    static Slots slot(const std::vector<std::string>& words, const Encoder& encode);
    // A word's Unicode scalars that are letters, digits (any numeric class), combining marks
    // or U+0027; malformed UTF-8 is dropped with the rest.
    static std::string alignableText(std::string_view word);

    const Qwen3AudioEncoder& audioEncoder() const noexcept { return *audioEncoder_; }
    const QuantizedTextModel& textDecoder() const noexcept { return *textDecoder_; }
    const tensor::nn::Linear& classifyHead() const noexcept { return *classifyHead_; }
    const Qwen3Tokenizer& tokenizer() const noexcept { return tokenizer_; }

private:
    explicit QwenForcedAligner(const Configuration& configuration);

    // The decoder's final hidden states [1, L, width] over the audio frames and `ids`; `frames`
    // gets the number of audio frames N.
    tensor::array hiddenStates(std::span<const float> samples, const std::vector<std::int64_t>& ids,
                               std::int64_t& frames);

    std::shared_ptr<Qwen3AudioEncoder> audioEncoder_;
    std::shared_ptr<QuantizedTextModel> textDecoder_;
    std::shared_ptr<tensor::nn::Linear> classifyHead_;
    WhisperFeatureExtractor featureExtractor_;
    Qwen3Tokenizer tokenizer_;
    bool loaded_ = true;
};

} // namespace vell
