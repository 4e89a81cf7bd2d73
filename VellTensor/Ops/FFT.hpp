#pragma once

#include "VellTensor/Core/Array.hpp"

namespace vell::tensor::fft {

// Callable from any thread (each call builds its own plans).
//
// Real-input discrete Fourier transform along `axis`, unnormalised:
// X[k] = Σ x[t] · e^(−2πi·k·t/n) for k = 0 … n/2. The input is cut or zero-filled to n
// samples (n = −1 takes the axis length). Any n ≥ 1 works; the result is complex64 with
// n/2 + 1 values on that axis.
array rfft(const array& a, int n = -1, int axis = -1);

} // namespace vell::tensor::fft
