#include "VellCohereRuntime/Decoder/TransformerDecoder.hpp"

#include "VellCohereRuntime/Config/CohereTranscribeConfig.hpp"
#include "VellTensor/NN/Layers.hpp"
#include "VellTensor/Ops/Extend.hpp"
#include "VellTensor/Ops/Fast.hpp"
#include "VellTensor/Ops/Ops.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace vell {

namespace ts = vell::tensor;
namespace nn = vell::tensor::nn;

FixedPositionalEncoding::FixedPositionalEncoding(std::int64_t hiddenSize,
                                                 std::int64_t maxSequenceLength)
    : hiddenSize_(hiddenSize) {
    const float c = -9.2103405f / static_cast<float>(hiddenSize);
    const auto root = static_cast<float>(std::sqrt(static_cast<double>(hiddenSize)));
    std::vector<float> table(static_cast<std::size_t>(maxSequenceLength * hiddenSize), 0.0f);
    for (std::int64_t p = 0; p < maxSequenceLength; ++p) {
        for (std::int64_t i = 0; i < hiddenSize / 2; ++i) {
            const float omega = std::exp(static_cast<float>(2 * i) * c);
            const float angle = static_cast<float>(p) * omega;
            table[static_cast<std::size_t>(p * hiddenSize + 2 * i)] = std::sin(angle) / root;
            table[static_cast<std::size_t>(p * hiddenSize + 2 * i + 1)] = std::cos(angle) / root;
        }
    }
    posEnc_ = ts::array(table, {maxSequenceLength, hiddenSize});
}

ts::array FixedPositionalEncoding::operator()(const ts::array& positions) const {
    ts::Shape shape = positions.shape();
    const ts::array flat = ts::astype(ts::reshape(positions, {-1}), ts::int32);
    shape.push_back(hiddenSize_);
    return ts::reshape(ts::take(posEnc_, flat, 0), shape);
}

DecoderAttention::DecoderAttention(std::int64_t hiddenSize, std::int64_t numHeads,
                                   std::int64_t layerIdx)
    : hiddenSize_(hiddenSize), numHeads_(numHeads), headDim_(hiddenSize / numHeads),
      layerIdx_(layerIdx),
      scale_(static_cast<float>(std::pow(static_cast<double>(hiddenSize / numHeads), -0.5))) {
    register_module("qkv_proj", std::make_shared<nn::Linear>(hiddenSize, 3 * hiddenSize));
    register_module("out_proj", std::make_shared<nn::Linear>(hiddenSize, hiddenSize));
}

ts::array DecoderAttention::splitQKV(const ts::array& projected, int part) const {
    const auto b = projected.shape(0);
    const auto t = projected.shape(1);
    const ts::array parts = ts::reshape(projected, {b, t, 3, hiddenSize_});
    return ts::squeeze(ts::slice(parts, 2, part, part + 1), 2);
}

ts::array DecoderAttention::reshapeForHeads(const ts::array& x) const {
    return ts::transpose(ts::reshape(x, {x.shape(0), x.shape(1), numHeads_, headDim_}),
                         {0, 2, 1, 3});
}

std::pair<ts::array, CohereTranscribeDecoderLayerKVCache>
DecoderAttention::forward(const ts::array& x, const std::optional<ts::array>& contextStates,
                          const std::optional<ts::array>& attentionMask,
                          std::optional<CohereTranscribeDecoderLayerKVCache> cache,
                          bool isCrossAttention) const {
    CohereTranscribeDecoderLayerKVCache c = cache.value_or(CohereTranscribeDecoderLayerKVCache{});
    const ts::array projected = call("qkv_proj", x);
    const ts::array q = reshapeForHeads(splitQKV(projected, 0));
    ts::array keys, values;
    if (isCrossAttention) {
        if (c.isCrossUpdated && c.crossKeys && c.crossValues) {
            keys = *c.crossKeys;
            values = *c.crossValues;
        } else {
            const ts::array context = contextStates ? call("qkv_proj", *contextStates) : projected;
            keys = reshapeForHeads(splitQKV(context, 1));
            values = reshapeForHeads(splitQKV(context, 2));
            c.crossKeys = keys;
            c.crossValues = values;
            c.isCrossUpdated = true;
        }
    } else {
        const ts::array context = contextStates ? call("qkv_proj", *contextStates) : projected;
        keys = reshapeForHeads(splitQKV(context, 1));
        values = reshapeForHeads(splitQKV(context, 2));
        if (c.selfKeys && c.selfValues) {
            keys = ts::extend(*c.selfKeys, keys, 2);
            values = ts::extend(*c.selfValues, values, 2);
        }
        c.selfKeys = keys;
        c.selfValues = values;
    }
    ts::array o =
        ts::fast::scaled_dot_product_attention(q, keys, values, scale_, "", attentionMask);
    o = ts::reshape(ts::transpose(o, {0, 2, 1, 3}), {x.shape(0), x.shape(1), hiddenSize_});
    return {call("out_proj", o), std::move(c)};
}

DecoderFeedForward::DecoderFeedForward(std::int64_t hiddenSize, std::int64_t innerSize,
                                       const std::string& hiddenAct) {
    std::string name = hiddenAct;
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (auto at = name.find("swish"); at != std::string::npos; at = name.find("swish", at)) {
        name.replace(at, 5, "silu");
    }
    hiddenAct_ = name;
    register_module("dense_in", std::make_shared<nn::Linear>(hiddenSize, innerSize));
    register_module("dense_out", std::make_shared<nn::Linear>(innerSize, hiddenSize));
}

ts::array DecoderFeedForward::operator()(const ts::array& x) {
    ts::array h = call("dense_in", x);
    if (hiddenAct_ == "gelu") {
        h = nn::gelu(h);
    } else if (hiddenAct_ == "silu") {
        h = nn::silu(h);
    } else {
        h = nn::relu(h);
    }
    return call("dense_out", h);
}

TransformerDecoderLayer::TransformerDecoderLayer(std::int64_t hiddenSize, std::int64_t innerSize,
                                                 std::int64_t numHeads, std::int64_t layerIdx,
                                                 const std::string& hiddenAct) {
    register_module("layer_norm_1", std::make_shared<nn::LayerNorm>(hiddenSize, 1e-5f));
    register_module("first_sub_layer",
                    std::make_shared<DecoderAttention>(hiddenSize, numHeads, layerIdx));
    register_module("layer_norm_2", std::make_shared<nn::LayerNorm>(hiddenSize, 1e-5f));
    register_module("second_sub_layer",
                    std::make_shared<DecoderAttention>(hiddenSize, numHeads, layerIdx));
    register_module("layer_norm_3", std::make_shared<nn::LayerNorm>(hiddenSize, 1e-5f));
    register_module("third_sub_layer",
                    std::make_shared<DecoderFeedForward>(hiddenSize, innerSize, hiddenAct));
}

ts::array TransformerDecoderLayer::forward(ts::array x, const ts::array& encoderHiddenStates,
                                           const std::optional<ts::array>& selfAttentionMask,
                                           const std::optional<ts::array>& crossAttentionMask,
                                           CohereTranscribeDecoderLayerKVCache& cache) const {
    const auto& self = static_cast<const DecoderAttention&>(*module("first_sub_layer"));
    const auto& cross = static_cast<const DecoderAttention&>(*module("second_sub_layer"));
    auto [a, afterSelf] =
        self.forward(call("layer_norm_1", x), std::nullopt, selfAttentionMask, cache, false);
    x = ts::add(x, a);
    auto [b, afterCross] = cross.forward(call("layer_norm_2", x), encoderHiddenStates,
                                         crossAttentionMask, afterSelf, true);
    x = ts::add(x, b);
    x = ts::add(x, call("third_sub_layer", call("layer_norm_3", x)));
    cache = std::move(afterCross);
    return x;
}

TransformerDecoderCore::TransformerDecoderCore(std::int64_t hiddenSize, std::int64_t innerSize,
                                               std::int64_t numHeads, std::int64_t numLayers,
                                               const std::string& hiddenAct)
    : numLayers_(numLayers) {
    auto layers = std::make_shared<nn::Module>();
    for (std::int64_t i = 0; i < numLayers; ++i) {
        layers->register_module(std::to_string(i),
                                std::make_shared<TransformerDecoderLayer>(hiddenSize, innerSize,
                                                                          numHeads, i, hiddenAct));
    }
    register_module("layers", layers);
    register_module("final_layer_norm", std::make_shared<nn::LayerNorm>(hiddenSize, 1e-5f));
}

std::pair<ts::array, CohereTranscribeDecoderKVCache>
TransformerDecoderCore::forward(const ts::array& input, const ts::array& encoderHiddenStates,
                                const std::optional<ts::array>& selfAttentionMask,
                                const std::optional<ts::array>& crossAttentionMask,
                                std::optional<CohereTranscribeDecoderKVCache> cache) const {
    CohereTranscribeDecoderKVCache c = cache.value_or(CohereTranscribeDecoderKVCache{
        std::vector<CohereTranscribeDecoderLayerKVCache>(static_cast<std::size_t>(numLayers_)), 0});
    ts::array x = input;
    for (std::int64_t i = 0; i < numLayers_; ++i) {
        const auto& layer =
            static_cast<const TransformerDecoderLayer&>(*module("layers." + std::to_string(i)));
        x = layer.forward(x, encoderHiddenStates, selfAttentionMask, crossAttentionMask,
                          c.layers.at(static_cast<std::size_t>(i)));
    }
    if (!c.layers.empty() && c.layers.front().selfKeys) {
        c.cachedLength = c.layers.front().selfKeys->shape(2);
    }
    return {call("final_layer_norm", x), std::move(c)};
}

TransformerDecoderEmbedding::TransformerDecoderEmbedding(std::int64_t vocabSize,
                                                         std::int64_t hiddenSize,
                                                         std::int64_t maxSequenceLength)
    : positionEmbedding_(hiddenSize, maxSequenceLength) {
    register_module("token_embedding", std::make_shared<nn::Embedding>(vocabSize, hiddenSize));
    register_module("layer_norm", std::make_shared<nn::LayerNorm>(hiddenSize, 1e-5f));
}

ts::array TransformerDecoderEmbedding::forward(const ts::array& ids,
                                               const ts::array& positions) const {
    const ts::array tokens = call("token_embedding", ids);
    return call("layer_norm", ts::add(tokens, positionEmbedding_(positions)));
}

TransformerDecoderWrapper::TransformerDecoderWrapper(const CohereTranscribeConfig& config) {
    const auto& d = config.decoder;
    register_module("embedding", std::make_shared<TransformerDecoderEmbedding>(
                                     config.vocabSize, d.hiddenSize, d.maxSequenceLength));
    register_module("core", std::make_shared<TransformerDecoderCore>(d.hiddenSize, d.innerSize,
                                                                     d.numAttentionHeads,
                                                                     d.numLayers, "relu"));
}

const TransformerDecoderEmbedding& TransformerDecoderWrapper::embedding() const {
    return static_cast<const TransformerDecoderEmbedding&>(*module("embedding"));
}

const TransformerDecoderCore& TransformerDecoderWrapper::core() const {
    return static_cast<const TransformerDecoderCore&>(*module("core"));
}

ts::array additiveCausalMask(std::int64_t n) {
    const ts::array rows = ts::reshape(ts::arange(static_cast<int>(n)), {n, 1});
    const ts::array cols = ts::reshape(ts::arange(static_cast<int>(n)), {1, n});
    return ts::where(ts::greater(cols, rows), ts::full({1}, -1e9f), ts::zeros({1}));
}

} // namespace vell
