#pragma once

#include "VellQwenRuntime/AudioEncoder/AudioEncoderLayer.hpp"
#include "VellQwenRuntime/AudioEncoder/Qwen3AudioEncoderConfig.hpp"

#include "VellTensor/NN/Layers.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace vell {

// Sinusoidal positions [1, seqLen, dModel]: all sines first, then all cosines, with
// frequencies from 1 down to 10⁻⁴ per position.
tensor::array createSinusoidalPositionEmbeddings(std::int64_t seqLen, std::int64_t dModel);

// The audio tower: a log-mel spectrogram [1, 128, T] becomes embeddings [L, outputDim], 13 per
// second of audio. The spectrogram is cut into 1 s chunks that are convolved and positioned on
// their own; the transformer layers then attend only within windows of 8 chunks, so audio
// more than one window later never changes earlier embeddings.
//
// Weights are set once (by key path) and then only read. Forward calls on one encoder must not
// overlap: each call may add a positional table to the encoder's cache. The owning model runs
// one inference at a time under the tensor-runtime lease.
class Qwen3AudioEncoder : public tensor::nn::Module {
public:
    // Throws AudioEncoderError::invalidConfiguration when `nWindow` or the head count is not
    // positive, or the head count does not divide `dModel`.
    explicit Qwen3AudioEncoder(Qwen3AudioEncoderConfig config);

    std::string_view kind() const override { return "Qwen3AudioEncoder"; }
    // mel [B, 128, T] (batch entry 0 is read) → [L, outputDim] with L = getOutputLength(T).
    // Throws AudioEncoderError::noFrames when T is 0 and ::invalidInput for another layout.
    tensor::array operator()(const tensor::array& mel) override;

    const Qwen3AudioEncoderConfig& config() const noexcept { return config_; }

    // Embeddings that T mel frames give: 13 per full chunk of 100 frames, ⌈r / 8⌉ for a tail of r.
    std::int64_t getOutputLength(std::int64_t frames) const;
    // Boundaries [0, w, 2w, …, L] of the attention windows over the embeddings of T frames.
    std::vector<std::int64_t> attentionWindows(std::int64_t frames) const;
    // Additive mask [1, 1, seqLen, seqLen]: 0 within a window of `cuSeqlens`, −1e9 across. The
    // encoder attends window by window instead, which equals attending under this mask.
    // Throws AudioEncoderError::invalidInput for boundaries that decrease or pass seqLen.
    static tensor::array createBlockAttentionMask(std::int64_t seqLen,
                                                  const std::vector<std::int64_t>& cuSeqlens);

    const std::shared_ptr<tensor::nn::Conv2d>& conv2d1() const noexcept { return conv2d1_; }
    const std::shared_ptr<tensor::nn::Conv2d>& conv2d2() const noexcept { return conv2d2_; }
    const std::shared_ptr<tensor::nn::Conv2d>& conv2d3() const noexcept { return conv2d3_; }
    const std::shared_ptr<tensor::nn::Linear>& convOut() const noexcept { return convOut_; }
    const std::shared_ptr<tensor::nn::LayerNorm>& lnPost() const noexcept { return lnPost_; }
    const std::shared_ptr<tensor::nn::Linear>& proj1() const noexcept { return proj1_; }
    const std::shared_ptr<tensor::nn::Linear>& proj2() const noexcept { return proj2_; }
    const std::vector<std::shared_ptr<AudioEncoderLayer>>& layers() const noexcept {
        return layers_;
    }

private:
    std::int64_t chunkFrames() const noexcept { return 2 * config_.nWindow; }
    const tensor::array& positionEmbeddings(std::int64_t width);
    tensor::array convolveChunks(const tensor::array& spectrogram, std::int64_t frames);

    Qwen3AudioEncoderConfig config_;
    std::map<std::int64_t, tensor::array> cachedPosEmbeddings_;
    std::shared_ptr<tensor::nn::Conv2d> conv2d1_;
    std::shared_ptr<tensor::nn::Conv2d> conv2d2_;
    std::shared_ptr<tensor::nn::Conv2d> conv2d3_;
    std::shared_ptr<tensor::nn::Linear> convOut_;
    std::shared_ptr<tensor::nn::LayerNorm> lnPost_;
    std::shared_ptr<tensor::nn::Linear> proj1_;
    std::shared_ptr<tensor::nn::Linear> proj2_;
    std::vector<std::shared_ptr<AudioEncoderLayer>> layers_;
};

} // namespace vell
