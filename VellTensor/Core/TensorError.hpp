#pragma once

#include "VellCore/Foundation/Error.hpp"

namespace vell::tensor {

// Thrown by every tensor operation whose arguments cannot be honoured (shapes that do not
// broadcast, an axis out of range, an index outside its array, a malformed weight file).
// The runtime evaluates eagerly, so the error surfaces at the call that caused it.
class TensorError : public vell::Error {
public:
    using vell::Error::Error;
};

} // namespace vell::tensor
