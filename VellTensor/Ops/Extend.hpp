#pragma once

#include "VellTensor/Core/Array.hpp"

namespace vell::tensor {

// concatenate({a, b}, axis) for a sequence that keeps growing along `axis`, such as a decoder's
// key/value cache. The result is stored with room for more positions, and extending a result
// again writes into that room instead of copying everything before it. Arrays stay values: the
// room is used only by the first extension of a given array; extending the same array twice
// (two continuations of one prefix) copies for the second, and nothing an existing array shows
// is ever written. The result may be a strided view.
//
// Callable from any thread.
array extend(const array& a, const array& b, int axis);

} // namespace vell::tensor
