#pragma once

#include <cstdint>

namespace vell {

// The shape of one audio tower. The recognisers and the forced aligner each run one of the
// presets; nothing is read from a model folder. Fields marked "carried" are part of the
// published configuration but not read by the encoder.
struct Qwen3AudioEncoderConfig {
    std::int64_t dModel = 896;               // width of the encoder's layers
    std::int64_t encoderAttentionHeads = 14; // attention heads per layer
    std::int64_t encoderFFNDim = 3584;       // inner width of each feed-forward block
    std::int64_t encoderLayers = 18;         // transformer layers
    std::int64_t numMelBins = 128;           // mel bands of the input (carried)
    std::int64_t maxSourcePositions = 1500;  // carried
    std::int64_t outputDim = 1024; // width of the output embeddings (the decoder's hidden size)
    std::int64_t downsampleHiddenSize = 480; // channels of the three convolutions
    std::int64_t convChunksize = 500;        // carried
    std::int64_t nWindow = 50;               // half a chunk, in mel frames
    std::int64_t nWindowInfer = 800;         // attention window, in mel frames
    float dropout = 0;                       // carried (no dropout at inference)
    float attentionDropout = 0;              // carried
    float activationDropout = 0;             // carried
    float layerNormEps = 1e-5f;              // epsilon of every layer norm
    std::int64_t convOutInputDim = 7680; // input width of conv_out: channels × 16 frequency rows

    // The 0.6B recognition model's tower (also `defaultConfig`).
    static const Qwen3AudioEncoderConfig& small();
    // The 1.7B recognition model's tower.
    static const Qwen3AudioEncoderConfig& large();
    // The forced aligner's tower.
    static const Qwen3AudioEncoderConfig& forcedAligner();
    // Equals `small`.
    static const Qwen3AudioEncoderConfig& defaultConfig();

    friend bool operator==(const Qwen3AudioEncoderConfig&,
                           const Qwen3AudioEncoderConfig&) = default;
};

} // namespace vell
