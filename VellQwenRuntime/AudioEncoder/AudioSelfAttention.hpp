#pragma once

#include "VellTensor/NN/Layers.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vell {

// Bidirectional multi-head self-attention of one audio encoder layer: four biased projections
// around the fused attention kernel. Read-only once its weights are loaded.
class AudioSelfAttention : public tensor::nn::Module {
public:
    // Throws AudioEncoderError::invalidConfiguration for a head count of 0 or one that does
    // not divide `hiddenSize`.
    AudioSelfAttention(std::int64_t hiddenSize, std::int64_t numHeads);

    std::string_view kind() const override { return "AudioSelfAttention"; }
    tensor::array operator()(const tensor::array& x) override { return forward(x, std::nullopt); }
    // x [B, S, hidden] with an optional additive mask broadcasting to [B, heads, S, S].
    tensor::array forward(const tensor::array& x,
                          const std::optional<tensor::array>& attentionMask) const;
    // x [B, S, hidden] attended within each window [w_i, w_{i+1}) of `windows` only: the same as
    // the block mask of those windows, without a mask or any score across windows. Throws
    // AudioEncoderError::invalidInput unless the boundaries rise from 0 to S.
    tensor::array forward(const tensor::array& x, const std::vector<std::int64_t>& windows) const;

    std::int64_t numHeads() const noexcept { return numHeads_; }
    std::int64_t headDim() const noexcept { return headDim_; }
    float scale() const noexcept { return scale_; }
    const std::shared_ptr<tensor::nn::Linear>& qProj() const noexcept { return qProj_; }
    const std::shared_ptr<tensor::nn::Linear>& kProj() const noexcept { return kProj_; }
    const std::shared_ptr<tensor::nn::Linear>& vProj() const noexcept { return vProj_; }
    const std::shared_ptr<tensor::nn::Linear>& outProj() const noexcept { return outProj_; }

private:
    std::int64_t numHeads_;
    std::int64_t headDim_;
    float scale_;
    std::shared_ptr<tensor::nn::Linear> qProj_;
    std::shared_ptr<tensor::nn::Linear> kProj_;
    std::shared_ptr<tensor::nn::Linear> vProj_;
    std::shared_ptr<tensor::nn::Linear> outProj_;
};

} // namespace vell
