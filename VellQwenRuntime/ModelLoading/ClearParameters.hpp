#pragma once

#include "VellTensor/NN/Module.hpp"

namespace vell {

// Frees a module tree's weights at once, even while other references to the modules remain:
// every parameter becomes an empty tensor, then the tensor buffer cache is cleared. Runs under
// the runtime lease, like every other change to a loaded model.
void clearParameters(tensor::nn::Module& module);

} // namespace vell
