#pragma once

// The Cohere audio encoder, a conformer: convolutional subsampling that shortens time eightfold,
// sinusoidal relative positional encoding, then conformer layers (two half-weighted feed-forward
// blocks around relative-position self-attention and a convolution block). Sequences are
// [batch, time, channels]; convolutions are channels-last. Inference only: dropout is the
// identity and batch normalisation uses its stored statistics.
//
// Module keys are the weight names' path components ("encoder.layers.5.self_attn.qkv_proj").
// The only mutable state is the positional table cached across windows, so one encoder runs one
// window at a time (the runtime lease guarantees it).

#include "VellTensor/NN/Module.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

namespace vell {

struct CohereTranscribeAudioEncoderConfig;

class ConvSubsampling : public tensor::nn::Module {
public:
    ConvSubsampling(std::int64_t featIn, std::int64_t featOut, std::int64_t subsamplingFactor,
                    std::int64_t channels);
    std::string_view kind() const override { return "ConvSubsampling"; }
    // features [B, featIn, T], lengths [B] → ([B, T′, featOut], lengths as int32)
    std::pair<tensor::array, tensor::array> forward(const tensor::array& features,
                                                    tensor::array lengths) const;
};

class RelPositionalEncoding {
public:
    RelPositionalEncoding(std::int64_t dModel, std::int64_t maxLen);
    // x [B, T, d] → positional embeddings [1, 2T − 1, d] for relative positions T − 1 … −(T − 1).
    // Rebuilds the cached table with max(T, maxLen) positions when it is too short.
    tensor::array operator()(const tensor::array& x);
    std::int64_t tableRows() const { return pe_ ? pe_->shape(1) : 0; }

private:
    std::int64_t dModel_, maxLen_;
    std::optional<tensor::array> pe_;
};

class RelPositionMultiHeadAttention : public tensor::nn::Module {
public:
    RelPositionMultiHeadAttention(std::int64_t nHead, std::int64_t nFeat);
    std::string_view kind() const override { return "RelPositionMultiHeadAttention"; }
    tensor::array forward(const tensor::array& x, const tensor::array& posEmb,
                          const std::optional<tensor::array>& mask) const;

private:
    std::int64_t nHead_, dK_, nFeat_;
    float scale_;
};

class ConformerConvolution : public tensor::nn::Module {
public:
    ConformerConvolution(std::int64_t d, std::int64_t kernelSize);
    std::string_view kind() const override { return "ConformerConvolution"; }
    tensor::array forward(const tensor::array& x,
                          const std::optional<tensor::array>& padMask) const;
};

class ConformerFeedForward : public tensor::nn::Module {
public:
    ConformerFeedForward(std::int64_t d, std::int64_t dFF);
    std::string_view kind() const override { return "ConformerFeedForward"; }
    tensor::array operator()(const tensor::array& x) override;
};

class ConformerLayer : public tensor::nn::Module {
public:
    ConformerLayer(std::int64_t d, std::int64_t dFF, std::int64_t nHeads, std::int64_t kernelSize);
    std::string_view kind() const override { return "ConformerLayer"; }
    tensor::array forward(tensor::array x, const tensor::array& posEmb,
                          const std::optional<tensor::array>& mask,
                          const std::optional<tensor::array>& padMask) const;
};

// relShift of scores [B, h, T, R]: pad one zero column in front, reshape to [B, h, R + 1, T],
// drop the first row, reshape back to [B, h, T, R].
tensor::array relShift(const tensor::array& y);

class ConformerEncoder : public tensor::nn::Module {
public:
    explicit ConformerEncoder(const CohereTranscribeAudioEncoderConfig& config);
    std::string_view kind() const override { return "ConformerEncoder"; }

    // features [B, featIn, T] → (states [B, T′, dModel], lengths int32 [B]). Polls `shouldCancel`
    // before every layer and after the last; throws CancellationError.
    std::pair<tensor::array, tensor::array> forward(const tensor::array& features,
                                                    const std::function<bool()>& shouldCancel);

    const RelPositionalEncoding& positionalEncoding() const { return positionalEncoding_; }

private:
    std::int64_t dModel_, nLayers_;
    RelPositionalEncoding positionalEncoding_;
};

} // namespace vell
