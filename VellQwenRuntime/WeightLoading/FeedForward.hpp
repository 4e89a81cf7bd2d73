#pragma once

#include "VellTensor/NN/Layers.hpp"

#include <cstdint>
#include <memory>

namespace vell {

// Gated feed-forward blocks, downProj(SiLU(gateProj(x)) · upProj(x)). Checkpoints hold their
// layers under ".gate_proj", ".up_proj" and ".down_proj"; the module paths are the members'
// names. Read-only once loaded.

// Each of the three layers plain or quantized (see `makeMaybeQuantizedLinear`).
class MLP : public tensor::nn::Module {
public:
    // `bits` <= 0 gives plain layers.
    MLP(std::int64_t dimensions, std::int64_t hiddenDimensions, std::int64_t groupSize,
        std::int64_t bits);
    std::string_view kind() const override { return "MLP"; }
    tensor::array operator()(const tensor::array& x) override;

    std::shared_ptr<tensor::nn::Module> gateProj, upProj, downProj;
};

// All three layers affine-quantized.
class QuantizedMLP : public tensor::nn::Module {
public:
    QuantizedMLP(std::int64_t dimensions, std::int64_t hiddenDimensions, std::int64_t groupSize,
                 std::int64_t bits);
    std::string_view kind() const override { return "QuantizedMLP"; }
    tensor::array operator()(const tensor::array& x) override;

    std::shared_ptr<tensor::nn::QuantizedLinear> gateProj, upProj, downProj;
};

} // namespace vell
