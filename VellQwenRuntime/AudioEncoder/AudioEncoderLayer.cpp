#include "VellQwenRuntime/AudioEncoder/AudioEncoderLayer.hpp"

#include "VellTensor/Ops/Fast.hpp"
#include "VellTensor/Ops/Ops.hpp"

namespace vell {

namespace t = vell::tensor;

AudioEncoderLayer::AudioEncoderLayer(std::int64_t hiddenSize, std::int64_t numHeads,
                                     std::int64_t ffnDim, float layerNormEps)
    : selfAttn_(std::make_shared<AudioSelfAttention>(hiddenSize, numHeads)),
      selfAttnLayerNorm_(std::make_shared<t::nn::LayerNorm>(hiddenSize, layerNormEps)),
      fc1_(std::make_shared<t::nn::Linear>(hiddenSize, ffnDim)),
      fc2_(std::make_shared<t::nn::Linear>(ffnDim, hiddenSize)),
      finalLayerNorm_(std::make_shared<t::nn::LayerNorm>(hiddenSize, layerNormEps)) {
    register_module("self_attn", selfAttn_);
    register_module("self_attn_layer_norm", selfAttnLayerNorm_);
    register_module("fc1", fc1_);
    register_module("fc2", fc2_);
    register_module("final_layer_norm", finalLayerNorm_);
}

t::array AudioEncoderLayer::forward(const t::array& x,
                                    const std::optional<t::array>& attentionMask) const {
    return feedForward(t::add(x, selfAttn_->forward((*selfAttnLayerNorm_)(x), attentionMask)));
}

t::array AudioEncoderLayer::forward(const t::array& x,
                                    const std::vector<std::int64_t>& windows) const {
    return feedForward(t::add(x, selfAttn_->forward((*selfAttnLayerNorm_)(x), windows)));
}

t::array AudioEncoderLayer::feedForward(const t::array& attended) const {
    const t::array inner = t::nn::gelu((*fc1_)((*finalLayerNorm_)(attended)));
    return t::add(attended, (*fc2_)(inner));
}

} // namespace vell
