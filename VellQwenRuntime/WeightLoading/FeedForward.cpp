#include "VellQwenRuntime/WeightLoading/FeedForward.hpp"

#include "VellQwenRuntime/WeightLoading/CommonWeightLoader.hpp"
#include "VellTensor/Ops/Fast.hpp"
#include "VellTensor/Ops/Ops.hpp"

namespace vell {

using tensor::array;
namespace nn = tensor::nn;

MLP::MLP(std::int64_t dimensions, std::int64_t hiddenDimensions, std::int64_t groupSize,
         std::int64_t bits) {
    gateProj = CommonWeightLoader::makeMaybeQuantizedLinear(dimensions, hiddenDimensions, false,
                                                            groupSize, bits);
    upProj = CommonWeightLoader::makeMaybeQuantizedLinear(dimensions, hiddenDimensions, false,
                                                          groupSize, bits);
    downProj = CommonWeightLoader::makeMaybeQuantizedLinear(hiddenDimensions, dimensions, false,
                                                            groupSize, bits);
    register_module("gateProj", gateProj);
    register_module("upProj", upProj);
    register_module("downProj", downProj);
}

array MLP::operator()(const array& x) {
    return (*downProj)(tensor::multiply(nn::silu((*gateProj)(x)), (*upProj)(x)));
}

QuantizedMLP::QuantizedMLP(std::int64_t dimensions, std::int64_t hiddenDimensions,
                           std::int64_t groupSize, std::int64_t bits) {
    const int g = static_cast<int>(groupSize);
    const int b = static_cast<int>(bits);
    gateProj = std::make_shared<nn::QuantizedLinear>(dimensions, hiddenDimensions, false, g, b);
    upProj = std::make_shared<nn::QuantizedLinear>(dimensions, hiddenDimensions, false, g, b);
    downProj = std::make_shared<nn::QuantizedLinear>(hiddenDimensions, dimensions, false, g, b);
    register_module("gateProj", gateProj);
    register_module("upProj", upProj);
    register_module("downProj", downProj);
}

array QuantizedMLP::operator()(const array& x) {
    return (*downProj)(tensor::multiply(nn::silu((*gateProj)(x)), (*upProj)(x)));
}

} // namespace vell
