#pragma once

#include "VellCore/JSON/JSONFwd.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace vell {

// A rotary-scaling entry as checkpoints describe it. The decoder carries it but never applies
// it: its rotary embedding always uses `ropeTheta` with a scale of 1.
struct RopeScaling {
    std::string type;                                          // name of the scaling scheme
    std::optional<float> factor;                               // scaling factor
    std::optional<std::int64_t> originalMaxPositionEmbeddings; // position count before scaling

    friend bool operator==(const RopeScaling& a, const RopeScaling& b);
};

// Hyper-parameters of the quantized text decoder, including the quantization settings of its
// embedding table and linear layers. A plain value: callers change fields of a copy. The
// record checks nothing; consumers rely on the presets' values for divisions.
struct TextDecoderConfig {
    std::int64_t vocabSize = 151936;            // token ids: embedding rows, width of the scores
    std::int64_t hiddenSize = 1024;             // width of the hidden state
    std::int64_t numLayers = 28;                // decoder layers
    std::int64_t numHeads = 16;                 // query heads of each attention
    std::int64_t numKVHeads = 8;                // key/value heads (grouped-query attention)
    std::int64_t headDim = 64;                  // width of one head; every preset sets 128
    std::int64_t intermediateSize = 3072;       // inner width of the gated feed-forward block
    std::int64_t maxPositionEmbeddings = 65536; // position capacity (not read by the decoder)
    float rmsNormEps = 1e-6f;                   // epsilon of every RMS normalisation
    float ropeTheta = 1000000.0f;               // base of the rotary position embedding
    std::optional<RopeScaling> ropeScaling;     // carried only
    bool tieWordEmbeddings = true;              // the output head is the embedding table
    std::int64_t groupSize = 64;                // quantization group size
    std::int64_t bits = 4;                      // quantization bit width

    // The 0.6B model's decoder at 4, 5 and 8 bits, and the 1.7B model's.
    static const TextDecoderConfig& small();
    static const TextDecoderConfig& small5bit();
    static const TextDecoderConfig& small8bit();
    static const TextDecoderConfig& large();
    static const TextDecoderConfig& large5bit();
    static const TextDecoderConfig& large8bit();

    friend bool operator==(const TextDecoderConfig& a, const TextDecoderConfig& b);
};

// JSON: keys are the field names, except "original_max_position_embeddings". Every key is
// required except "ropeScaling", "factor" and "original_max_position_embeddings"; defaults never
// fill a missing key.
void encode(JSONEncoder& encoder, const RopeScaling& value);
void decode(const JSONDecoder& decoder, RopeScaling& value);
void encode(JSONEncoder& encoder, const TextDecoderConfig& value);
void decode(const JSONDecoder& decoder, TextDecoderConfig& value);

} // namespace vell
