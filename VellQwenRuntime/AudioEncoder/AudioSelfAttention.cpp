#include "VellQwenRuntime/AudioEncoder/AudioSelfAttention.hpp"

#include "VellQwenRuntime/Attention/SDPA.hpp"
#include "VellQwenRuntime/AudioEncoder/AudioEncoderError.hpp"

#include "VellTensor/Ops/Ops.hpp"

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

t::array AudioSelfAttention::forward(const t::array& x,
                                     const std::vector<std::int64_t>& windows) const {
    const std::int64_t length = x.ndim() == 3 ? x.shape(1) : -1;
    bool covering = windows.size() >= 2 && windows.front() == 0 && windows.back() == length;
    for (std::size_t i = 1; covering && i < windows.size(); ++i)
        covering = windows[i] >= windows[i - 1];
    if (!covering) {
        throw AudioEncoderError::invalidInput(
            "attention windows must rise from 0 to the sequence length");
    }
    const std::int64_t batch = x.shape(0);
    const std::int64_t width = x.shape(2);
    const t::array q = (*qProj_)(x);
    const t::array k = (*kProj_)(x);
    const t::array v = (*vProj_)(x);
    // Windows of one length side by side become one batch of their own: a window's queries
    // meet only its own keys, so the work and the scores grow with the window, not the sequence.
    std::vector<t::array> parts;
    for (std::size_t first = 0; first + 1 < windows.size();) {
        const std::int64_t begin = windows[first];
        const std::int64_t size = windows[first + 1] - begin;
        std::size_t next = first + 1;
        while (next + 1 < windows.size() && windows[next + 1] - windows[next] == size)
            ++next;
        const auto count = static_cast<std::int64_t>(next - first);
        first = next;
        if (size == 0)
            continue;
        const std::int64_t end = begin + count * size;
        const auto windowed = [&](const t::array& a) {
            return t::reshape(t::slice(a, 1, begin, end), {batch * count, size, width});
        };
        const t::array attended =
            SDPA::multiHead(windowed(q), windowed(k), windowed(v), numHeads_, headDim_, scale_);
        parts.push_back(t::reshape(attended, {batch, count * size, width}));
    }
    return (*outProj_)(parts.size() == 1 ? parts.front() : t::concatenate(parts, 1));
}

} // namespace vell
