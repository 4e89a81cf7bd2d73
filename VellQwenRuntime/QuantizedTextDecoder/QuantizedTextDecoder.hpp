#pragma once

// The text half of the Qwen3 recogniser and forced aligner: a decoder-only transformer whose
// linear layers and token table are stored quantized. Member names are the components of the
// parameter paths weight loading addresses (layers.3.selfAttn.qProj.scales).
//
// Threading: a loaded decoder is shared and read-only; forward calls change no stored state.
// The key/value cache belongs to one decoding sequence and lives with its caller. All tensor
// work runs under the runtime lease, so one caller uses a decoder at a time.

#include "VellQwenRuntime/Config/TextDecoderConfig.hpp"
#include "VellQwenRuntime/QuantizedTextDecoder/PreQuantizedEmbedding.hpp"
#include "VellTensor/NN/Layers.hpp"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vell {

// Keys and values of one layer, each [batch, numKVHeads, positions, headDim]. Keys are stored
// after key normalisation and the rotary embedding, values as projected.
using KVPair = std::pair<tensor::array, tensor::array>;
// One pair per decoder layer, in layer order.
using KVCache = std::vector<KVPair>;

// Projections that read the same input (query, key and value; gate and up) joined row-wise into
// one quantised matrix, so that a decode step computes them as one product. Each layer's own
// weights become views of its rows, so the weights are held once.
struct JoinedProjection;

class QuantizedTextAttention : public tensor::nn::Module {
public:
    explicit QuantizedTextAttention(const TextDecoderConfig& config);
    std::string_view kind() const override { return "QuantizedTextAttention"; }

    // x [B, L, hiddenSize] -> (output [B, L, hiddenSize], the extended keys and values).
    std::pair<tensor::array, KVPair> operator()(const tensor::array& x,
                                                const std::optional<tensor::array>& attentionMask,
                                                const std::optional<KVPair>& cache) const;

    const std::int64_t numHeads;
    const std::int64_t numKVHeads;
    const std::int64_t headDim;
    const float scale; // 1 / √headDim
    const float ropeBase;
    std::shared_ptr<tensor::nn::QuantizedLinear> qProj, kProj, vProj, oProj;
    std::shared_ptr<tensor::nn::RMSNorm> qNorm, kNorm;
    // Query, key and value joined (see `QuantizedTextModel::joinProjections`); null until then.
    std::shared_ptr<const JoinedProjection> joinedQKV;
};

class QuantizedTextMLP : public tensor::nn::Module {
public:
    explicit QuantizedTextMLP(const TextDecoderConfig& config);
    std::string_view kind() const override { return "QuantizedTextMLP"; }
    // downProj(SiLU(gateProj(x)) · upProj(x)); [.., hiddenSize] -> [.., hiddenSize].
    tensor::array operator()(const tensor::array& x) override;

    std::shared_ptr<tensor::nn::QuantizedLinear> gateProj, upProj, downProj;
    // Gate and up joined (see `QuantizedTextModel::joinProjections`); null until then.
    std::shared_ptr<const JoinedProjection> joinedGateUp;
};

class QuantizedTextDecoderLayer : public tensor::nn::Module {
public:
    explicit QuantizedTextDecoderLayer(const TextDecoderConfig& config);
    std::string_view kind() const override { return "QuantizedTextDecoderLayer"; }

    // Pre-normalisation with two residual additions.
    std::pair<tensor::array, KVPair> operator()(const tensor::array& x,
                                                const std::optional<tensor::array>& attentionMask,
                                                const std::optional<KVPair>& cache) const;

    std::shared_ptr<QuantizedTextAttention> selfAttn;
    std::shared_ptr<QuantizedTextMLP> mlp;
    std::shared_ptr<tensor::nn::RMSNorm> inputLayerNorm, postAttentionLayerNorm;
};

class QuantizedTextModel : public tensor::nn::Module {
public:
    // Builds the embedding, layers 0 … numLayers − 1 and the final norm with placeholder
    // parameters of their final shapes.
    explicit QuantizedTextModel(TextDecoderConfig config);
    std::string_view kind() const override { return "QuantizedTextModel"; }

    // Returns the final-normalised hidden states [batch, length, hiddenSize] and the new cache.
    // `inputsEmbeds` wins over `inputIds`; one of them must be given (std::invalid_argument
    // otherwise). A given mask is used unchanged; without one, a single position attends to
    // everything and longer inputs get the causal mask. A cache, when given, holds one pair per
    // layer; the first call of a sequence passes none.
    std::pair<tensor::array, KVCache>
    operator()(const std::optional<tensor::array>& inputIds,
               const std::optional<tensor::array>& inputsEmbeds = std::nullopt,
               const std::optional<tensor::array>& attentionMask = std::nullopt,
               const std::optional<KVCache>& cache = std::nullopt) const;

    // The additive mask of `length` new positions after `offset` cached ones: [1, 1, length,
    // offset + length], 0 where key j <= offset + i and −1e9 after it, in `dtype`.
    static tensor::array causalMask(std::int64_t offset, std::int64_t length, tensor::Dtype dtype);

    // Joins each layer's query, key and value projections, and its gate and up projections,
    // into one product each for the decode step; results are the same as without. Called once
    // the weights are in place (the weight loaders do); layers whose projections differ in
    // quantisation or carry a bias stay apart. Weights given to a layer afterwards are used on
    // their own until this is called again.
    void joinProjections();
    // Whether every layer's decode step runs on joined products of its current weights.
    bool projectionsJoined() const;

    const TextDecoderConfig config;
    std::shared_ptr<PreQuantizedEmbedding> embedTokens;
    std::vector<std::shared_ptr<QuantizedTextDecoderLayer>> layers;
    std::shared_ptr<tensor::nn::RMSNorm> norm;

private:
    // One new position of one sequence after a cache: the same layers as the general path, with
    // everything but the projections and the attention computed in place on float32 vectors.
    std::pair<tensor::array, KVCache> singlePositionStep(const tensor::array& h,
                                                         const KVCache& cache) const;
};

} // namespace vell
