#include "VellQwenRuntime/AudioEncoder/AudioSelfAttention.hpp"

#include "VellQwenRuntime/Attention/SDPA.hpp"
#include "VellQwenRuntime/AudioEncoder/AudioEncoderError.hpp"

#include <cmath>
#include <string>

namespace vell {

namespace t = vell::tensor;

namespace {

std::int64_t checkedHeadDim(std::int64_t hiddenSize, std::int64_t numHeads) {
    if (numHeads <= 0)
        throw AudioEncoderError::invalidConfiguration("an attention needs at least one head");
    if (hiddenSize % numHeads != 0) {
        throw AudioEncoderError::invalidConfiguration(std::to_string(numHeads) +
                                                      " heads do not divide a width of " +
                                                      std::to_string(hiddenSize));
    }
    return hiddenSize / numHeads;
}

} // namespace

AudioSelfAttention::AudioSelfAttention(std::int64_t hiddenSize, std::int64_t numHeads)
    : numHeads_(numHeads), headDim_(checkedHeadDim(hiddenSize, numHeads)),
      scale_(1.0f / std::sqrt(static_cast<float>(headDim_))),
      qProj_(std::make_shared<t::nn::Linear>(hiddenSize, hiddenSize)),
      kProj_(std::make_shared<t::nn::Linear>(hiddenSize, hiddenSize)),
      vProj_(std::make_shared<t::nn::Linear>(hiddenSize, hiddenSize)),
      outProj_(std::make_shared<t::nn::Linear>(hiddenSize, hiddenSize)) {
    register_module("q_proj", qProj_);
    register_module("k_proj", kProj_);
    register_module("v_proj", vProj_);
    register_module("out_proj", outProj_);
}

t::array AudioSelfAttention::forward(const t::array& x,
                                     const std::optional<t::array>& attentionMask) const {
    const t::array attended = SDPA::multiHead((*qProj_)(x), (*kProj_)(x), (*vProj_)(x), numHeads_,
                                              headDim_, scale_, attentionMask);
    return (*outProj_)(attended);
}

} // namespace vell
