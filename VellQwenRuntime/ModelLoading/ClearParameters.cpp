#include "VellQwenRuntime/ModelLoading/ClearParameters.hpp"

#include "VellTensor/Core/Allocator.hpp"

namespace vell {

void clearParameters(tensor::nn::Module& module) {
    tensor::nn::WeightMap empty;
    for (const auto& [path, value] : module.parameters())
        empty.emplace(path, tensor::array());
    module.update(empty);
    tensor::clear_cache();
}

} // namespace vell
