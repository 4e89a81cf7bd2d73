#pragma once

// The Cohere text decoder: pre-normalised transformer layers (causal self-attention, cross-
// attention to the encoder output, a feed-forward block) fed by token embeddings plus a fixed
// sinusoidal position table. The decode loop calls `embedding` and `core` directly, once for the
// prompt and then once per generated token, carrying the key/value cache from call to call: the
// cache keeps every layer's self-attention keys and values for the positions seen and its
// cross-attention keys and values for the whole encoder output.
//
// Module keys are the weight names' path components ("decoder.core.layers.3.first_sub_layer.
// qkv_proj.weight"). Masks are additive and broadcast to [B, N, T, keys]; an absent mask means no
// masking at all (attention is causal only when the caller passes a causal mask).
//
// The modules hold only parameters and the position table, read-only once loaded; a cache
// belongs to one decoding run. Callable from any thread under the runtime lease.

#include "VellTensor/NN/Module.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vell {

struct CohereTranscribeConfig;

struct CohereTranscribeDecoderLayerKVCache {
    std::optional<tensor::array> selfKeys;    // [B, N, P, D]
    std::optional<tensor::array> selfValues;  // [B, N, P, D]
    std::optional<tensor::array> crossKeys;   // [B, N, E, D]
    std::optional<tensor::array> crossValues; // [B, N, E, D]
    bool isCrossUpdated = false;
};

struct CohereTranscribeDecoderKVCache {
    std::vector<CohereTranscribeDecoderLayerKVCache> layers;
    std::int64_t cachedLength = 0;
};

// posEnc[p, 2i] = sin(p·ω(i)) / √H, posEnc[p, 2i + 1] = cos(p·ω(i)) / √H with
// ω(i) = exp(2i · (−ln 10000 / H)).
class FixedPositionalEncoding {
public:
    FixedPositionalEncoding(std::int64_t hiddenSize, std::int64_t maxSequenceLength);
    // positions [B, T] → [B, T, H]
    tensor::array operator()(const tensor::array& positions) const;
    const tensor::array& table() const { return posEnc_; }

private:
    std::int64_t hiddenSize_;
    tensor::array posEnc_; // [S, H]
};

class DecoderAttention : public tensor::nn::Module {
public:
    DecoderAttention(std::int64_t hiddenSize, std::int64_t numHeads, std::int64_t layerIdx);
    std::string_view kind() const override { return "DecoderAttention"; }

    std::pair<tensor::array, CohereTranscribeDecoderLayerKVCache>
    forward(const tensor::array& x, const std::optional<tensor::array>& contextStates,
            const std::optional<tensor::array>& attentionMask,
            std::optional<CohereTranscribeDecoderLayerKVCache> cache, bool isCrossAttention) const;

    std::int64_t headDim() const { return headDim_; }

private:
    // [B, T, 3H] → the part (0 query, 1 key, 2 value) as [B, T, H].
    tensor::array splitQKV(const tensor::array& projected, int part) const;
    // [B, T, H] → [B, N, T, D]
    tensor::array reshapeForHeads(const tensor::array& x) const;

    std::int64_t hiddenSize_, numHeads_, headDim_, layerIdx_;
    float scale_;
};

class DecoderFeedForward : public tensor::nn::Module {
public:
    DecoderFeedForward(std::int64_t hiddenSize, std::int64_t innerSize,
                       const std::string& hiddenAct);
    std::string_view kind() const override { return "DecoderFeedForward"; }
    tensor::array operator()(const tensor::array& x) override;
    const std::string& hiddenAct() const { return hiddenAct_; }

private:
    std::string hiddenAct_; // lower-cased, "swish" read as "silu"
};

class TransformerDecoderLayer : public tensor::nn::Module {
public:
    TransformerDecoderLayer(std::int64_t hiddenSize, std::int64_t innerSize, std::int64_t numHeads,
                            std::int64_t layerIdx, const std::string& hiddenAct);
    std::string_view kind() const override { return "TransformerDecoderLayer"; }
    tensor::array forward(tensor::array x, const tensor::array& encoderHiddenStates,
                          const std::optional<tensor::array>& selfAttentionMask,
                          const std::optional<tensor::array>& crossAttentionMask,
                          CohereTranscribeDecoderLayerKVCache& cache) const;
};

class TransformerDecoderCore : public tensor::nn::Module {
public:
    TransformerDecoderCore(std::int64_t hiddenSize, std::int64_t innerSize, std::int64_t numHeads,
                           std::int64_t numLayers, const std::string& hiddenAct);
    std::string_view kind() const override { return "TransformerDecoderCore"; }
    std::pair<tensor::array, CohereTranscribeDecoderKVCache>
    forward(const tensor::array& x, const tensor::array& encoderHiddenStates,
            const std::optional<tensor::array>& selfAttentionMask,
            const std::optional<tensor::array>& crossAttentionMask,
            std::optional<CohereTranscribeDecoderKVCache> cache) const;

private:
    std::int64_t numLayers_;
};

class TransformerDecoderEmbedding : public tensor::nn::Module {
public:
    TransformerDecoderEmbedding(std::int64_t vocabSize, std::int64_t hiddenSize,
                                std::int64_t maxSequenceLength);
    std::string_view kind() const override { return "TransformerDecoderEmbedding"; }
    // ids and positions [B, T] → [B, T, H]
    tensor::array forward(const tensor::array& ids, const tensor::array& positions) const;

private:
    FixedPositionalEncoding positionEmbedding_;
};

class TransformerDecoderWrapper : public tensor::nn::Module {
public:
    explicit TransformerDecoderWrapper(const CohereTranscribeConfig& config);
    std::string_view kind() const override { return "TransformerDecoderWrapper"; }
    const TransformerDecoderEmbedding& embedding() const;
    const TransformerDecoderCore& core() const;
};

// 0 where the key position is at most the query position, −1e9 after it; [n, n] float32.
tensor::array additiveCausalMask(std::int64_t n);

} // namespace vell
