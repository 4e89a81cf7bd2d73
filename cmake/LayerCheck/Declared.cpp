// Headers of the probe's own dependency and of the module that dependency declares.
#include "VellCore/Foundation/Error.hpp"
#include "VellTensor/Core/Allocator.hpp"
