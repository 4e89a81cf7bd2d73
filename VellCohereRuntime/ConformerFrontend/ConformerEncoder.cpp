#include "VellCohereRuntime/ConformerFrontend/ConformerEncoder.hpp"

#include "VellCohereRuntime/Config/CohereTranscribeConfig.hpp"
#include "VellCore/Foundation/Error.hpp"
#include "VellTensor/NN/Layers.hpp"
#include "VellTensor/Ops/Fast.hpp"
#include "VellTensor/Ops/Ops.hpp"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace vell {

namespace ts = vell::tensor;
namespace nn = vell::tensor::nn;

namespace {

// valid[b, t] = t < lengths[b] for t < x.shape(1), with trailing unit axes up to x's rank, in
// x's element type.
ts::array lengthMask(const ts::array& x, const ts::array& lengths) {
    const auto time = x.shape(1);
    const ts::array positions = ts::reshape(ts::arange(static_cast<int>(time)), {1, time});
    ts::array valid = ts::less(positions, ts::reshape(lengths, {lengths.shape(0), 1}));
    ts::Shape shape = valid.shape();
    while (shape.size() < x.ndim()) {
        shape.push_back(1);
    }
    return ts::astype(ts::reshape(valid, shape), x.dtype());
}

ts::array nextLength(const ts::array& lengths) {
    // (ℓ + 2·padding − kernel) / stride + 1 in true division
    return ts::add(ts::divide(ts::subtract(ts::astype(lengths, ts::float32), ts::array(1.0f)),
                              ts::array(2.0f)),
                   ts::array(1.0f));
}

} // namespace

ConvSubsampling::ConvSubsampling(std::int64_t featIn, std::int64_t featOut,
                                 std::int64_t subsamplingFactor, std::int64_t channels) {
    const auto nc = channels;
    const auto groups = static_cast<int>(nc);
    register_module("conv0", std::make_shared<nn::Conv2d>(1, nc, std::pair{3, 3}, std::pair{2, 2},
                                                          std::pair{1, 1}));
    register_module("conv2",
                    std::make_shared<nn::Conv2d>(nc, nc, std::pair{3, 3}, std::pair{2, 2},
                                                 std::pair{1, 1}, std::pair{1, 1}, groups));
    register_module("conv3", std::make_shared<nn::Conv2d>(nc, nc, std::pair{1, 1}));
    register_module("conv5",
                    std::make_shared<nn::Conv2d>(nc, nc, std::pair{3, 3}, std::pair{2, 2},
                                                 std::pair{1, 1}, std::pair{1, 1}, groups));
    register_module("conv6", std::make_shared<nn::Conv2d>(nc, nc, std::pair{1, 1}));
    register_module("out",
                    std::make_shared<nn::Linear>(nc * (featIn / subsamplingFactor), featOut));
}

std::pair<ts::array, ts::array> ConvSubsampling::forward(const ts::array& features,
                                                         ts::array lengths) const {
    ts::array x = ts::expand_dims(ts::transpose(features, {0, 2, 1}), 3); // [B, T, F, 1]
    x = ts::multiply(x, lengthMask(x, lengths));
    x = nn::relu(call("conv0", x));
    lengths = nextLength(lengths);
    x = ts::multiply(x, lengthMask(x, lengths));
    x = nn::relu(call("conv3", call("conv2", x)));
    lengths = nextLength(lengths);
    x = ts::multiply(x, lengthMask(x, lengths));
    x = nn::relu(call("conv6", call("conv5", x)));
    lengths = ts::astype(nextLength(lengths), ts::int32);
    x = ts::multiply(x, lengthMask(x, lengths));
    const auto b = x.shape(0), t = x.shape(1), f = x.shape(2), c = x.shape(3);
    x = ts::reshape(ts::transpose(x, {0, 1, 3, 2}), {b, t, c * f});
    return {call("out", x), lengths};
}

RelPositionalEncoding::RelPositionalEncoding(std::int64_t dModel, std::int64_t maxLen)
    : dModel_(dModel), maxLen_(maxLen) {}

ts::array RelPositionalEncoding::operator()(const ts::array& x) {
    const auto t = x.shape(1);
    if (!pe_ || pe_->shape(1) < 2 * t - 1 || pe_->dtype() != x.dtype()) {
        const auto n = std::max(t, maxLen_);
        const auto rows = 2 * n - 1;
        const auto half = (dModel_ + 1) / 2;
        std::vector<float> table(static_cast<std::size_t>(rows * dModel_), 0.0f);
        const float c = -9.2103405f / static_cast<float>(dModel_);
        for (std::int64_t j = 0; j < rows; ++j) {
            const auto p = static_cast<float>(n - 1 - j);
            for (std::int64_t k = 0; k < half; ++k) {
                const float div = std::exp(static_cast<float>(2 * k) * c);
                const auto at = static_cast<std::size_t>(j * dModel_ + 2 * k);
                table[at] = std::sin(p * div);
                if (2 * k + 1 < dModel_) {
                    table[at + 1] = std::cos(p * div);
                }
            }
        }
        pe_ = ts::astype(ts::array(table, {1, rows, dModel_}), x.dtype());
    }
    const auto mid = pe_->shape(1) / 2;
    return ts::slice(*pe_, 1, mid + 1 - t, mid + t);
}

RelPositionMultiHeadAttention::RelPositionMultiHeadAttention(std::int64_t nHead, std::int64_t nFeat)
    : nHead_(nHead), dK_(nFeat / nHead), nFeat_(nFeat),
      scale_(static_cast<float>(std::pow(static_cast<double>(nFeat / nHead), -0.5))) {
    register_module("qkv_proj", std::make_shared<nn::Linear>(nFeat, 3 * nFeat));
    register_module("pos_proj", std::make_shared<nn::Linear>(nFeat, nFeat, false));
    register_module("out_proj", std::make_shared<nn::Linear>(nFeat, nFeat));
    register_parameter("pos_bias_u", ts::zeros({nHead, dK_}));
    register_parameter("pos_bias_v", ts::zeros({nHead, dK_}));
}

ts::array relShift(const ts::array& y) {
    const auto b = y.shape(0), h = y.shape(1), t = y.shape(2), r = y.shape(3);
    ts::array shifted = ts::pad(y, {3}, {{1, 0}});
    shifted = ts::reshape(shifted, {b, h, r + 1, t});
    shifted = ts::slice(shifted, 2, 1, r + 1);
    return ts::reshape(shifted, {b, h, t, r});
}

ts::array RelPositionMultiHeadAttention::forward(const ts::array& x, const ts::array& posEmb,
                                                 const std::optional<ts::array>& mask) const {
    const auto b = x.shape(0), t = x.shape(1);
    const auto heads = [&](const ts::array& a) {
        return ts::transpose(ts::reshape(a, {a.shape(0), a.shape(1), nHead_, dK_}), {0, 2, 1, 3});
    };
    const auto parts = ts::split(call("qkv_proj", x), 3, -1);
    const ts::array q = heads(parts[0]), k = heads(parts[1]), v = heads(parts[2]);
    ts::array pos = posEmb;
    if (pos.shape(0) == 1 && b > 1) {
        pos = ts::repeat(pos, static_cast<int>(b), 0);
    }
    const ts::array p = heads(call("pos_proj", pos));
    const ts::array u = ts::reshape(param("pos_bias_u"), {1, nHead_, 1, dK_});
    const ts::array vb = ts::reshape(param("pos_bias_v"), {1, nHead_, 1, dK_});
    const ts::array a = ts::matmul(ts::add(q, u), ts::swapaxes(k, 2, 3));
    ts::array bd = relShift(ts::matmul(ts::add(q, vb), ts::swapaxes(p, 2, 3)));
    bd = ts::slice(bd, 3, 0, t);
    ts::array s = ts::multiply(ts::add(a, bd), ts::array(scale_));
    if (mask) {
        const ts::array penalty =
            ts::where(ts::expand_dims(*mask, 1), ts::full({1}, -1e9f), ts::zeros({1}));
        s = ts::add(s, ts::astype(penalty, s.dtype()));
    }
    ts::array w = ts::softmax(s, -1);
    if (mask) {
        w = ts::where(ts::expand_dims(*mask, 1), ts::zeros({1}, w.dtype()), w);
    }
    ts::array o = ts::matmul(w, v);
    o = ts::reshape(ts::transpose(o, {0, 2, 1, 3}), {b, t, nHead_ * dK_});
    return call("out_proj", o);
}

ConformerConvolution::ConformerConvolution(std::int64_t d, std::int64_t kernelSize) {
    register_module("pointwise_conv1", std::make_shared<nn::Conv1d>(d, 2 * d, 1));
    register_module("depthwise_conv",
                    std::make_shared<nn::Conv1d>(d, d, static_cast<int>(kernelSize), 1,
                                                 static_cast<int>((kernelSize - 1) / 2), 1,
                                                 static_cast<int>(d)));
    register_module("batch_norm", std::make_shared<nn::BatchNorm>(d, 1e-5f));
    register_module("pointwise_conv2", std::make_shared<nn::Conv1d>(d, d, 1));
}

ts::array ConformerConvolution::forward(const ts::array& x,
                                        const std::optional<ts::array>& padMask) const {
    ts::array y = nn::glu(call("pointwise_conv1", x), -1);
    if (padMask) {
        const ts::array keep = ts::subtract(ts::array(1.0f), ts::astype(*padMask, ts::float32));
        y = ts::multiply(y, ts::astype(ts::expand_dims(keep, 2), y.dtype()));
    }
    y = call("depthwise_conv", y);
    y = call("batch_norm", y);
    y = nn::silu(y);
    return call("pointwise_conv2", y);
}

ConformerFeedForward::ConformerFeedForward(std::int64_t d, std::int64_t dFF) {
    register_module("linear1", std::make_shared<nn::Linear>(d, dFF));
    register_module("linear2", std::make_shared<nn::Linear>(dFF, d));
}

ts::array ConformerFeedForward::operator()(const ts::array& x) {
    return call("linear2", nn::silu(call("linear1", x)));
}

ConformerLayer::ConformerLayer(std::int64_t d, std::int64_t dFF, std::int64_t nHeads,
                               std::int64_t kernelSize) {
    register_module("norm_feed_forward1", std::make_shared<nn::LayerNorm>(d, 1e-5f));
    register_module("feed_forward1", std::make_shared<ConformerFeedForward>(d, dFF));
    register_module("norm_self_att", std::make_shared<nn::LayerNorm>(d, 1e-5f));
    register_module("self_attn", std::make_shared<RelPositionMultiHeadAttention>(nHeads, d));
    register_module("norm_conv", std::make_shared<nn::LayerNorm>(d, 1e-5f));
    register_module("conv", std::make_shared<ConformerConvolution>(d, kernelSize));
    register_module("norm_feed_forward2", std::make_shared<nn::LayerNorm>(d, 1e-5f));
    register_module("feed_forward2", std::make_shared<ConformerFeedForward>(d, dFF));
    register_module("norm_out", std::make_shared<nn::LayerNorm>(d, 1e-5f));
}

ts::array ConformerLayer::forward(ts::array x, const ts::array& posEmb,
                                  const std::optional<ts::array>& mask,
                                  const std::optional<ts::array>& padMask) const {
    const auto& attention = static_cast<const RelPositionMultiHeadAttention&>(*module("self_attn"));
    const auto& conv = static_cast<const ConformerConvolution&>(*module("conv"));
    x = ts::add(x, ts::multiply(call("feed_forward1", call("norm_feed_forward1", x)), 0.5f));
    x = ts::add(x, attention.forward(call("norm_self_att", x), posEmb, mask));
    x = ts::add(x, conv.forward(call("norm_conv", x), padMask));
    x = ts::add(x, ts::multiply(call("feed_forward2", call("norm_feed_forward2", x)), 0.5f));
    return call("norm_out", x);
}

ConformerEncoder::ConformerEncoder(const CohereTranscribeAudioEncoderConfig& config)
    : dModel_(config.dModel), nLayers_(config.nLayers),
      positionalEncoding_(config.dModel, config.posEmbMaxLen) {
    register_module("subsampling", std::make_shared<ConvSubsampling>(
                                       config.featIn, config.dModel, config.subsamplingFactor,
                                       config.subsamplingConvChannels));
    auto layers = std::make_shared<nn::Module>();
    for (std::int64_t i = 0; i < config.nLayers; ++i) {
        layers->register_module(std::to_string(i),
                                std::make_shared<ConformerLayer>(
                                    config.dModel, config.dModel * config.ffExpansionFactor,
                                    config.nHeads, config.convKernelSize));
    }
    register_module("layers", layers);
}

std::pair<ts::array, ts::array>
ConformerEncoder::forward(const ts::array& features, const std::function<bool()>& shouldCancel) {
    if (features.ndim() < 3 || features.shape(2) > std::numeric_limits<std::int32_t>::max()) {
        throw std::invalid_argument("ConformerEncoder takes [batch, features, time]");
    }
    const auto batch = features.shape(0);
    const ts::array lengths = ts::full({batch}, static_cast<float>(features.shape(2)), ts::int32);
    const auto& subsampling = static_cast<const ConvSubsampling&>(*module("subsampling"));
    auto [x, outLengths] = subsampling.forward(features, lengths);
    const ts::array posEmb = positionalEncoding_(x);
    const auto t = x.shape(1);
    const ts::array positions = ts::reshape(ts::arange(static_cast<int>(t)), {1, t});
    const ts::array valid = ts::less(positions, ts::reshape(outLengths, {batch, 1})); // [B, T′]
    const ts::array padMask = ts::logical_not(valid);
    const ts::array attentionMask =
        ts::logical_or(ts::expand_dims(padMask, 2), ts::expand_dims(padMask, 1)); // [B, T′, T′]
    for (std::int64_t i = 0; i < nLayers_; ++i) {
        if (shouldCancel && shouldCancel()) {
            throw CancellationError();
        }
        const auto& layer =
            static_cast<const ConformerLayer&>(*module("layers." + std::to_string(i)));
        x = layer.forward(x, posEmb, attentionMask, padMask);
    }
    if (shouldCancel && shouldCancel()) {
        throw CancellationError();
    }
    return {x, ts::astype(outLengths, ts::int32)};
}

} // namespace vell
