#pragma once

#include "VellTensor/NN/Module.hpp"

#include <cstdint>

namespace vell {

// The quantized token table, also used as the tied output head. Parameters: weight (uint32
// [embeddingCount, dimensions · bits / 32], packed rows), scales and biases (bfloat16
// [embeddingCount, dimensions / groupSize]); all start zero-filled until weights are loaded.
//
// Read-only once loaded: any number of callers may look rows up at the same time.
class PreQuantizedEmbedding : public tensor::nn::Module {
public:
    PreQuantizedEmbedding(std::int64_t embeddingCount, std::int64_t dimensions,
                          std::int64_t groupSize, std::int64_t bits);

    std::string_view kind() const override { return "PreQuantizedEmbedding"; }

    // Rows of the ids (any shape) -> that shape followed by `dimensions`, in the dtype of the
    // scales. Only the requested rows are dequantized.
    tensor::array operator()(const tensor::array& ids) override;
    // Output head: [.., dimensions] -> [.., embeddingCount] against the packed table, which is
    // never expanded as a whole.
    tensor::array asLinear(const tensor::array& x) const;

    const std::int64_t groupSize;      // values per quantization group
    const std::int64_t bits;           // bits per packed value
    const std::int64_t embeddingCount; // rows (vocabulary size)
    const std::int64_t dimensions;     // row width (hidden size)
};

} // namespace vell
