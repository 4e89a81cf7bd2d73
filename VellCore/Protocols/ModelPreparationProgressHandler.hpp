#pragma once

#include "VellCore/Models/ModelPreparationProgress.hpp"

#include <functional>

namespace vell {

// Receives the progress of a model preparation (or of other long engine work). An engine may
// keep it and may call it from any thread; a caller that updates shared state from it moves to
// its own executor first. An empty handler is allowed and means nobody listens.
using ModelPreparationProgressHandler = std::function<void(const ModelPreparationProgress&)>;

} // namespace vell
