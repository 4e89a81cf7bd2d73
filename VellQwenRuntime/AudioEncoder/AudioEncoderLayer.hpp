#pragma once

#include "VellQwenRuntime/AudioEncoder/AudioSelfAttention.hpp"

#include "VellTensor/NN/Layers.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vell {

// One pre-norm transformer layer of the audio encoder: attention and a GELU feed-forward
// block, each behind a layer norm and added back to its input.
class AudioEncoderLayer : public tensor::nn::Module {
public:
    AudioEncoderLayer(std::int64_t hiddenSize, std::int64_t numHeads, std::int64_t ffnDim,
                      float layerNormEps);

    std::string_view kind() const override { return "AudioEncoderLayer"; }
    tensor::array operator()(const tensor::array& x) override { return forward(x, std::nullopt); }
    // x [B, S, hidden] → the same shape; the mask is passed to the attention unchanged.
    tensor::array forward(const tensor::array& x,
                          const std::optional<tensor::array>& attentionMask) const;
    // The same with attention within each window of `windows` (see AudioSelfAttention).
    tensor::array forward(const tensor::array& x, const std::vector<std::int64_t>& windows) const;

    const std::shared_ptr<AudioSelfAttention>& selfAttn() const noexcept { return selfAttn_; }
    const std::shared_ptr<tensor::nn::LayerNorm>& selfAttnLayerNorm() const noexcept {
        return selfAttnLayerNorm_;
    }
    const std::shared_ptr<tensor::nn::Linear>& fc1() const noexcept { return fc1_; }
    const std::shared_ptr<tensor::nn::Linear>& fc2() const noexcept { return fc2_; }
    const std::shared_ptr<tensor::nn::LayerNorm>& finalLayerNorm() const noexcept {
        return finalLayerNorm_;
    }

private:
    // The feed-forward half, added back to the attention's output.
    tensor::array feedForward(const tensor::array& attended) const;

    std::shared_ptr<AudioSelfAttention> selfAttn_;
    std::shared_ptr<tensor::nn::LayerNorm> selfAttnLayerNorm_;
    std::shared_ptr<tensor::nn::Linear> fc1_;
    std::shared_ptr<tensor::nn::Linear> fc2_;
    std::shared_ptr<tensor::nn::LayerNorm> finalLayerNorm_;
};

} // namespace vell
