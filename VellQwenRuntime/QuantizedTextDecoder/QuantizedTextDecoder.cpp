#include "VellQwenRuntime/QuantizedTextDecoder/QuantizedTextDecoder.hpp"

#include "VellQwenRuntime/Attention/SDPA.hpp"
#include "VellQwenRuntime/QuantizedTextDecoder/JoinedProjection.hpp"
#include "VellQwenRuntime/QuantizedTextDecoder/RotaryAngles.hpp"
#include "VellTensor/Core/Dtype.hpp"
#include "VellTensor/Ops/Extend.hpp"
#include "VellTensor/Ops/Fast.hpp"
#include "VellTensor/Ops/Ops.hpp"
#include "VellTensor/Quant/Quantize.hpp"

#include <array>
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

std::shared_ptr<nn::QuantizedLinear> quantizedLinear(nn::Module& parent, const std::string& name,
                                                     std::int64_t in, std::int64_t out,
                                                     const TextDecoderConfig& config) {
    return child<nn::QuantizedLinear>(parent, name, in, out, false,
                                      static_cast<int>(config.groupSize),
                                      static_cast<int>(config.bits));
}

// Layers that read the same input, computed together: one pass over the thread pool for all
// their rows. Layers with a bias or different quantisation are applied one by one.
std::vector<array> sharedInputProjections(const array& x,
                                          const std::vector<nn::QuantizedLinear*>& layers) {
    std::vector<tensor::QuantizedMatrix> matrices;
    bool together = true;
    for (const nn::QuantizedLinear* layer : layers) {
        together = together && layer->parameter("bias") == nullptr &&
                   layer->group_size() == layers.front()->group_size() &&
                   layer->bits() == layers.front()->bits();
        matrices.push_back({*layer->parameter("weight"), *layer->parameter("scales"),
                            *layer->parameter("biases")});
    }
    if (!together) {
        std::vector<array> separate;
        for (nn::QuantizedLinear* layer : layers)
            separate.push_back((*layer)(x));
        return separate;
    }
    return tensor::quantized_matmul_shared(x, matrices, layers.front()->group_size(),
                                           layers.front()->bits());
}

} // namespace

namespace {

// The layers' outputs for one input row: one product over the joined rows when they are joined,
// otherwise one job for all of them.
std::vector<array> projectionsOfOneRow(const array& x, const JoinedProjection* joined,
                                       const std::vector<nn::QuantizedLinear*>& layers) {
    if (joined == nullptr || !joined->current(layers))
        return sharedInputProjections(x, layers);
    const array out =
        tensor::quantized_matmul(x, joined->matrix.w, joined->matrix.scales, joined->matrix.biases,
                                 true, joined->groupSize, joined->bits);
    std::vector<array> parts;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        parts.push_back(tensor::slice(out, -1, joined->firstRows[i], joined->firstRows[i + 1]));
    }
    return parts;
}

// ---- a single position, in place -----------------------------------------------------------
// A decode step runs every layer for one position. Done with array operations, each of the
// layer's norms, rotations, additions and gates costs an allocation, a widening copy and a
// narrowing copy for a vector of a few thousand values, and those small operations took as long
// as the projections that stream the weights. Here they run in place on float32 vectors, which
// also keeps the residual stream in float32 between layers.

// A parameter's values as float32: its own memory when it is float32 already.
const float* floatValues(const array& a, std::vector<float>& scratch) {
    if (a.dtype() == tensor::float32 && a.is_contiguous())
        return a.data<float>();
    const array values = a.is_contiguous() ? a : tensor::contiguous(a);
    scratch.resize(static_cast<std::size_t>(values.size()));
    tensor::convert(values.data<std::byte>(), values.dtype(), scratch.data(), tensor::float32,
                    scratch.size());
    return scratch.data();
}

// A projection's output as float32 (it is float32 for a float32 input).
array asFloat(const array& a) {
    return a.dtype() == tensor::float32 && a.is_contiguous()
               ? a
               : tensor::contiguous(tensor::astype(a, tensor::float32));
}

// target += values, for n values.
void addInto(float* target, const float* values, std::int64_t n) {
    for (std::int64_t j = 0; j < n; ++j)
        target[j] += values[j];
}

// A vector's values as an array [1, 1, n] of float32, to hand to a projection.
array vectorArray(const float* values, std::int64_t n) {
    array a = array::empty({1, 1, n}, tensor::float32);
    std::copy(values, values + n, a.data<float>());
    return a;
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

std::pair<array, KVPair>
QuantizedTextAttention::operator()(const array& x, const std::optional<array>& attentionMask,
                                   const std::optional<KVPair>& cache) const {
    const std::int64_t b = x.shape(0);
    const std::int64_t l = x.shape(1);
    const std::vector<array> projected =
        sharedInputProjections(x, {qProj.get(), kProj.get(), vProj.get()});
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
    gateProj =
        quantizedLinear(*this, "gateProj", config.hiddenSize, config.intermediateSize, config);
    upProj = quantizedLinear(*this, "upProj", config.hiddenSize, config.intermediateSize, config);
    downProj =
        quantizedLinear(*this, "downProj", config.intermediateSize, config.hiddenSize, config);
}

array QuantizedTextMLP::operator()(const array& x) {
    const std::vector<array> projected = sharedInputProjections(x, {gateProj.get(), upProj.get()});
    return (*downProj)(tensor::multiply(tensor::nn::silu(projected[0]), projected[1]));
}

// ---- layer --------------------------------------------------------------------------------

QuantizedTextDecoderLayer::QuantizedTextDecoderLayer(const TextDecoderConfig& config) {
    selfAttn = child<QuantizedTextAttention>(*this, "selfAttn", config);
    mlp = child<QuantizedTextMLP>(*this, "mlp", config);
    inputLayerNorm =
        child<nn::RMSNorm>(*this, "inputLayerNorm", config.hiddenSize, config.rmsNormEps);
    postAttentionLayerNorm =
        child<nn::RMSNorm>(*this, "postAttentionLayerNorm", config.hiddenSize, config.rmsNormEps);
}

std::pair<array, KVPair>
QuantizedTextDecoderLayer::operator()(const array& x, const std::optional<array>& attentionMask,
                                      const std::optional<KVPair>& cache) const {
    auto [attended, keysValues] = (*selfAttn)((*inputLayerNorm)(x), attentionMask, cache);
    const array h = tensor::add(x, attended);
    return {tensor::add(h, (*mlp)((*postAttentionLayerNorm)(h))), std::move(keysValues)};
}

// ---- one position ----------------------------------------------------------------------------

std::pair<array, KVCache> QuantizedTextModel::singlePositionStep(const array& h,
                                                                 const KVCache& cache) const {
    const std::int64_t hidden = h.shape(2);
    const QuantizedTextAttention& first = *layers.front()->selfAttn;
    detail::RotaryAngles rotation;
    rotation.set(first.headDim, first.ropeBase, cache.front().first.shape(2));
    std::vector<float> scratch;
    thread_local std::vector<float> residual, normed;
    residual.resize(static_cast<std::size_t>(hidden));
    normed.resize(static_cast<std::size_t>(hidden));
    {
        const array start = tensor::contiguous(tensor::astype(h, tensor::float32));
        std::copy(start.data<float>(), start.data<float>() + hidden, residual.data());
    }

    KVCache next;
    next.reserve(layers.size());
    for (std::size_t i = 0; i < layers.size(); ++i) {
        const QuantizedTextDecoderLayer& layer = *layers[i];
        const QuantizedTextAttention& attention = *layer.selfAttn;
        const std::int64_t d = attention.headDim, heads = attention.numHeads,
                           kvHeads = attention.numKVHeads;

        tensor::fast::rms_norm_row(residual.data(), normed.data(), hidden,
                                   floatValues(*layer.inputLayerNorm->parameter("weight"), scratch),
                                   layer.inputLayerNorm->eps());
        const std::vector<array> projected = projectionsOfOneRow(
            vectorArray(normed.data(), hidden), attention.joinedQKV.get(),
            {attention.qProj.get(), attention.kProj.get(), attention.vProj.get()});
        array q = asFloat(projected[0]);
        array k = asFloat(projected[1]);
        const array& v = projected[2];
        {
            const float* weight = floatValues(*attention.qNorm->parameter("weight"), scratch);
            for (std::int64_t head = 0; head < heads; ++head) {
                float* values = q.data<float>() + head * d;
                tensor::fast::rms_norm_row(values, values, d, weight, attention.qNorm->eps());
                rotation.apply(values, d);
            }
            weight = floatValues(*attention.kNorm->parameter("weight"), scratch);
            for (std::int64_t head = 0; head < kvHeads; ++head) {
                float* values = k.data<float>() + head * d;
                tensor::fast::rms_norm_row(values, values, d, weight, attention.kNorm->eps());
                rotation.apply(values, d);
            }
        }
        const KVPair& past = cache[i];
        array keys = tensor::extend(
            past.first, tensor::astype(tensor::reshape(k, {1, kvHeads, 1, d}), past.first.dtype()),
            2);
        array values = tensor::extend(
            past.second,
            tensor::astype(tensor::reshape(v, {1, kvHeads, 1, d}), past.second.dtype()), 2);
        const array attended = tensor::fast::scaled_dot_product_attention(
            tensor::reshape(q, {1, heads, 1, d}), keys, values, attention.scale, "", std::nullopt);
        const array out = asFloat((*attention.oProj)(tensor::reshape(attended, {1, 1, heads * d})));
        addInto(residual.data(), out.data<float>(), hidden);
        next.emplace_back(std::move(keys), std::move(values));

        tensor::fast::rms_norm_row(
            residual.data(), normed.data(), hidden,
            floatValues(*layer.postAttentionLayerNorm->parameter("weight"), scratch),
            layer.postAttentionLayerNorm->eps());
        const QuantizedTextMLP& mlp = *layer.mlp;
        const std::vector<array> gateUp =
            projectionsOfOneRow(vectorArray(normed.data(), hidden), mlp.joinedGateUp.get(),
                                {mlp.gateProj.get(), mlp.upProj.get()});
        array gate = asFloat(gateUp[0]);
        const array up = asFloat(gateUp[1]);
        tensor::fast::silu_gate(gate.data<float>(), up.data<float>(), gate.size());
        const array down = asFloat((*mlp.downProj)(gate));
        addInto(residual.data(), down.data<float>(), hidden);
    }
    tensor::fast::rms_norm_row(residual.data(), normed.data(), hidden,
                               floatValues(*norm->parameter("weight"), scratch), norm->eps());
    return {tensor::astype(vectorArray(normed.data(), hidden), h.dtype()), std::move(next)};
}

// ---- model --------------------------------------------------------------------------------

QuantizedTextModel::QuantizedTextModel(TextDecoderConfig config) : config(std::move(config)) {
    const TextDecoderConfig& c = this->config;
    embedTokens = child<PreQuantizedEmbedding>(*this, "embedTokens", c.vocabSize, c.hiddenSize,
                                               c.groupSize, c.bits);
    auto list = child<nn::Sequential>(*this, "layers");
    for (std::int64_t i = 0; i < c.numLayers; ++i) {
        layers.push_back(std::make_shared<QuantizedTextDecoderLayer>(c));
        list->append(layers.back());
    }
    norm = child<nn::RMSNorm>(*this, "norm", c.hiddenSize, c.rmsNormEps);
}

void QuantizedTextModel::joinProjections() {
    for (const auto& layer : layers) {
        QuantizedTextAttention& attention = *layer->selfAttn;
        attention.joinedQKV = JoinedProjection::join(
            {attention.qProj.get(), attention.kProj.get(), attention.vProj.get()});
        QuantizedTextMLP& mlp = *layer->mlp;
        mlp.joinedGateUp = JoinedProjection::join({mlp.gateProj.get(), mlp.upProj.get()});
    }
}

bool QuantizedTextModel::projectionsJoined() const {
    for (const auto& layer : layers) {
        const QuantizedTextAttention& attention = *layer->selfAttn;
        const QuantizedTextMLP& mlp = *layer->mlp;
        if (!attention.joinedQKV ||
            !attention.joinedQKV->current(
                {attention.qProj.get(), attention.kProj.get(), attention.vProj.get()}) ||
            !mlp.joinedGateUp || !mlp.joinedGateUp->current({mlp.gateProj.get(), mlp.upProj.get()}))
            return false;
    }
    return true;
}

array QuantizedTextModel::causalMask(std::int64_t offset, std::int64_t length,
                                     tensor::Dtype dtype) {
    const int p = static_cast<int>(offset);
    const int t = static_cast<int>(offset + length);
    const array rows = tensor::reshape(tensor::arange(p, t), {length, 1});
    const array cols = tensor::reshape(tensor::arange(0, t), {1, offset + length});
    const array mask = tensor::where(tensor::greater(cols, rows), array(-1e9f), array(0.0f));
    return tensor::astype(tensor::reshape(mask, {1, 1, length, offset + length}), dtype);
}

std::pair<array, KVCache> QuantizedTextModel::operator()(
    const std::optional<array>& inputIds, const std::optional<array>& inputsEmbeds,
    const std::optional<array>& attentionMask, const std::optional<KVCache>& cache) const {
    if (!inputsEmbeds && !inputIds)
        throw std::invalid_argument("Either inputIds or inputsEmbeds must be provided");
    const bool cached = cache && !cache->empty();
    if (cached && cache->size() != layers.size()) {
        throw tensor::TensorError("A cache of " + std::to_string(cache->size()) +
                                  " layers was given to a decoder of " +
                                  std::to_string(layers.size()));
    }
    array h = inputsEmbeds ? *inputsEmbeds : (*embedTokens)(*inputIds);
    const std::int64_t length = h.shape(1);

    if (cached && length == 1 && h.shape(0) == 1 && !attentionMask)
        return singlePositionStep(h, *cache);

    std::optional<array> mask = attentionMask;
    if (!mask && length > 1) {
        mask = causalMask(cached ? cache->front().first.shape(2) : 0, length, h.dtype());
    }

    KVCache next;
    next.reserve(layers.size());
    for (std::size_t i = 0; i < layers.size(); ++i) {
        std::optional<KVPair> pair;
        if (cached)
            pair = (*cache)[i];
        auto [out, keysValues] = (*layers[i])(h, mask, pair);
        h = std::move(out);
        next.push_back(std::move(keysValues));
    }
    return {(*norm)(h), std::move(next)};
}

} // namespace vell
