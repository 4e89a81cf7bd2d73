#include "VellQwenRuntime/QuantizedTextDecoder/QuantizedTextDecoder.hpp"

#include "VellQwenRuntime/Attention/SDPA.hpp"
#include "VellTensor/Ops/Extend.hpp"
#include "VellTensor/Ops/Fast.hpp"
#include "VellTensor/Ops/Ops.hpp"
#include "VellTensor/Quant/Quantize.hpp"

#include <cmath>
#include <stdexcept>
#include <string>

namespace vell {

using tensor::array;
namespace nn = tensor::nn;

namespace {

template <class Layer, class... Args>
std::shared_ptr<Layer> child(nn::Module& parent, const std::string& name, Args&&... args) {
    auto layer = std::make_shared<Layer>(std::forward<Args>(args)...);
    parent.register_module(name, layer);
    return layer;
}

std::shared_ptr<nn::QuantizedLinear> quantizedLinear(nn::Module& parent, const std::string& name, std::int64_t in,
                                                     std::int64_t out, const TextDecoderConfig& config) {
    return child<nn::QuantizedLinear>(parent, name, in, out, false, static_cast<int>(config.groupSize),
                                      static_cast<int>(config.bits));
}

// Layers that read the same input, computed together: one pass over the thread pool for all
// their rows. Layers with a bias or different quantisation are applied one by one.
std::vector<array> sharedInputProjections(const array& x,
                                          const std::vector<nn::QuantizedLinear*>& layers) {
    std::vector<tensor::QuantizedMatrix> matrices;
    bool together = true;
    for (const nn::QuantizedLinear* layer : layers) {
        together = together && layer->parameter("bias") == nullptr && layer->group_size() == layers.front()->group_size() &&
                   layer->bits() == layers.front()->bits();
        matrices.push_back({*layer->parameter("weight"), *layer->parameter("scales"), *layer->parameter("biases")});
    }
    if (!together) {
        std::vector<array> separate;
        for (nn::QuantizedLinear* layer : layers) separate.push_back((*layer)(x));
        return separate;
    }
    return tensor::quantized_matmul_shared(x, matrices, layers.front()->group_size(), layers.front()->bits());
}

} // namespace

// ---- attention ----------------------------------------------------------------------------

QuantizedTextAttention::QuantizedTextAttention(const TextDecoderConfig& config)
    : numHeads(config.numHeads), numKVHeads(config.numKVHeads), headDim(config.headDim),
      scale(1.0f / std::sqrt(static_cast<float>(config.headDim))), ropeBase(config.ropeTheta) {
    qProj = quantizedLinear(*this, "qProj", config.hiddenSize, numHeads * headDim, config);
    kProj = quantizedLinear(*this, "kProj", config.hiddenSize, numKVHeads * headDim, config);
    vProj = quantizedLinear(*this, "vProj", config.hiddenSize, numKVHeads * headDim, config);
    oProj = quantizedLinear(*this, "oProj", numHeads * headDim, config.hiddenSize, config);
    qNorm = child<nn::RMSNorm>(*this, "qNorm", headDim, config.rmsNormEps);
    kNorm = child<nn::RMSNorm>(*this, "kNorm", headDim, config.rmsNormEps);
}

std::pair<array, KVPair> QuantizedTextAttention::operator()(const array& x, const std::optional<array>& attentionMask,
                                                            const std::optional<KVPair>& cache) const {
    const std::int64_t b = x.shape(0);
    const std::int64_t l = x.shape(1);
    const std::vector<array> projected = sharedInputProjections(x, {qProj.get(), kProj.get(), vProj.get()});
    array q = tensor::reshape(projected[0], {b, l, numHeads, headDim});
    array k = tensor::reshape(projected[1], {b, l, numKVHeads, headDim});
    array v = tensor::reshape(projected[2], {b, l, numKVHeads, headDim});
    // Each head's values are normalised before the heads move in front of the positions.
    q = tensor::transpose((*qNorm)(q), {0, 2, 1, 3});
    k = tensor::transpose((*kNorm)(k), {0, 2, 1, 3});
    v = tensor::transpose(v, {0, 2, 1, 3});

    const int offset = cache ? static_cast<int>(cache->first.shape(2)) : 0;
    const int dims = static_cast<int>(headDim);
    q = tensor::fast::rope(q, dims, false, ropeBase, 1.0f, offset);
    k = tensor::fast::rope(k, dims, false, ropeBase, 1.0f, offset);

    // The cache grows by one position per step: extended in place where it has room, so a
    // step does not copy every earlier position of every layer.
    array keys = cache ? tensor::extend(cache->first, k, 2) : k;
    array values = cache ? tensor::extend(cache->second, v, 2) : v;
    const array merged = SDPA::attendAndMerge(q, keys, values, scale, attentionMask);
    return {(*oProj)(merged), {std::move(keys), std::move(values)}};
}

// ---- feed-forward -------------------------------------------------------------------------

QuantizedTextMLP::QuantizedTextMLP(const TextDecoderConfig& config) {
    gateProj = quantizedLinear(*this, "gateProj", config.hiddenSize, config.intermediateSize, config);
    upProj = quantizedLinear(*this, "upProj", config.hiddenSize, config.intermediateSize, config);
    downProj = quantizedLinear(*this, "downProj", config.intermediateSize, config.hiddenSize, config);
}

array QuantizedTextMLP::operator()(const array& x) {
    const std::vector<array> projected = sharedInputProjections(x, {gateProj.get(), upProj.get()});
    return (*downProj)(tensor::multiply(tensor::nn::silu(projected[0]), projected[1]));
}

// ---- layer --------------------------------------------------------------------------------

QuantizedTextDecoderLayer::QuantizedTextDecoderLayer(const TextDecoderConfig& config) {
    selfAttn = child<QuantizedTextAttention>(*this, "selfAttn", config);
    mlp = child<QuantizedTextMLP>(*this, "mlp", config);
    inputLayerNorm = child<nn::RMSNorm>(*this, "inputLayerNorm", config.hiddenSize, config.rmsNormEps);
    postAttentionLayerNorm = child<nn::RMSNorm>(*this, "postAttentionLayerNorm", config.hiddenSize, config.rmsNormEps);
}

std::pair<array, KVPair> QuantizedTextDecoderLayer::operator()(const array& x,
                                                               const std::optional<array>& attentionMask,
                                                               const std::optional<KVPair>& cache) const {
    auto [attended, keysValues] = (*selfAttn)((*inputLayerNorm)(x), attentionMask, cache);
    const array h = tensor::add(x, attended);
    return {tensor::add(h, (*mlp)((*postAttentionLayerNorm)(h))), std::move(keysValues)};
}

// ---- model --------------------------------------------------------------------------------

QuantizedTextModel::QuantizedTextModel(TextDecoderConfig config) : config(std::move(config)) {
    const TextDecoderConfig& c = this->config;
    embedTokens = child<PreQuantizedEmbedding>(*this, "embedTokens", c.vocabSize, c.hiddenSize, c.groupSize, c.bits);
    auto list = child<nn::Sequential>(*this, "layers");
    for (std::int64_t i = 0; i < c.numLayers; ++i) {
        layers.push_back(std::make_shared<QuantizedTextDecoderLayer>(c));
        list->append(layers.back());
    }
    norm = child<nn::RMSNorm>(*this, "norm", c.hiddenSize, c.rmsNormEps);
}

array QuantizedTextModel::causalMask(std::int64_t offset, std::int64_t length, tensor::Dtype dtype) {
    const int p = static_cast<int>(offset);
    const int t = static_cast<int>(offset + length);
    const array rows = tensor::reshape(tensor::arange(p, t), {length, 1});
    const array cols = tensor::reshape(tensor::arange(0, t), {1, offset + length});
    const array mask = tensor::where(tensor::greater(cols, rows), array(-1e9f), array(0.0f));
    return tensor::astype(tensor::reshape(mask, {1, 1, length, offset + length}), dtype);
}

std::pair<array, KVCache> QuantizedTextModel::operator()(const std::optional<array>& inputIds,
                                                         const std::optional<array>& inputsEmbeds,
                                                         const std::optional<array>& attentionMask,
                                                         const std::optional<KVCache>& cache) const {
    if (!inputsEmbeds && !inputIds) throw std::invalid_argument("Either inputIds or inputsEmbeds must be provided");
    const bool cached = cache && !cache->empty();
    if (cached && cache->size() != layers.size()) {
        throw tensor::TensorError("A cache of " + std::to_string(cache->size()) + " layers was given to a decoder of " +
                                  std::to_string(layers.size()));
    }
    array h = inputsEmbeds ? *inputsEmbeds : (*embedTokens)(*inputIds);
    const std::int64_t length = h.shape(1);

    std::optional<array> mask = attentionMask;
    if (!mask && length > 1) {
        mask = causalMask(cached ? cache->front().first.shape(2) : 0, length, h.dtype());
    }

    KVCache next;
    next.reserve(layers.size());
    for (std::size_t i = 0; i < layers.size(); ++i) {
        std::optional<KVPair> pair;
        if (cached) pair = (*cache)[i];
        auto [out, keysValues] = (*layers[i])(h, mask, pair);
        h = std::move(out);
        next.push_back(std::move(keysValues));
    }
    return {(*norm)(h), std::move(next)};
}

} // namespace vell
