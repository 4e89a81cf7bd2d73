#include "VellTensor/Ops/FFT.hpp"

#include "VellTensor/Core/TensorError.hpp"
#include "VellTensor/Ops/Kernels.hpp"
#include "VellTensor/Ops/Ops.hpp"

#include <kiss_fft.h>
#include <kiss_fftr.h>

#include <cstring>
#include <memory>

namespace vell::tensor::fft {

namespace {

// kissfft plans keep scratch space inside, so every thread builds its own.
struct RealPlan {
    explicit RealPlan(int n) : n(n) {
        if (n % 2 == 0) {
            real.reset(kiss_fftr_alloc(n, 0, nullptr, nullptr));
            if (!real)
                throw TensorError("Failed to create an FFT plan of " + std::to_string(n) +
                                  " points");
            spectrum.resize(static_cast<std::size_t>(n / 2 + 1));
        } else {
            complex.reset(kiss_fft_alloc(n, 0, nullptr, nullptr));
            if (!complex)
                throw TensorError("Failed to create an FFT plan of " + std::to_string(n) +
                                  " points");
            input.resize(static_cast<std::size_t>(n));
            spectrum.resize(static_cast<std::size_t>(n));
        }
    }

    void run(const float* samples, complex64_t* out) {
        if (real) {
            kiss_fftr(real.get(), samples, spectrum.data());
        } else {
            for (int t = 0; t < n; ++t)
                input[static_cast<std::size_t>(t)] = {samples[t], 0.0f};
            kiss_fft(complex.get(), input.data(), spectrum.data());
        }
        for (int k = 0; k <= n / 2; ++k)
            out[k] = {spectrum[static_cast<std::size_t>(k)].r,
                      spectrum[static_cast<std::size_t>(k)].i};
    }

    struct Free {
        void operator()(void* p) const { kiss_fft_free(p); }
    };
    int n;
    std::unique_ptr<std::remove_pointer_t<kiss_fftr_cfg>, Free> real;
    std::unique_ptr<std::remove_pointer_t<kiss_fft_cfg>, Free> complex;
    std::vector<kiss_fft_cpx> input;
    std::vector<kiss_fft_cpx> spectrum;
};

} // namespace

array rfft(const array& a, int n, int axis) {
    if (a.dtype() == complex64)
        throw TensorError("rfft takes real input");
    const int ax = normalize_axis(axis, a.ndim());
    const int last = static_cast<int>(a.ndim()) - 1;
    const std::int64_t length = a.shape()[static_cast<std::size_t>(ax)];
    const std::int64_t points = n < 0 ? length : n;
    if (points < 1)
        throw TensorError("rfft needs at least one point");
    array x = ax == last ? a : swapaxes(a, ax, last);
    if (points < length) {
        x = slice(x, -1, 0, points);
    } else if (points > length) {
        x = pad(x, {-1}, {{0, points - length}});
    }
    x = detail::contiguous_f32(x);
    Shape outShape = x.shape();
    outShape.back() = points / 2 + 1;
    array out = array::empty(outShape, complex64);
    const std::int64_t rows = points == 0 ? 0 : x.size() / points;
    const float* in = x.data<float>();
    complex64_t* po = out.data<complex64_t>();
    parallel_for(rows, std::max<std::int64_t>(1, 4096 / points),
                 [&](std::int64_t begin, std::int64_t end) {
                     RealPlan plan(static_cast<int>(points));
                     for (std::int64_t r = begin; r < end; ++r)
                         plan.run(in + r * points, po + r * (points / 2 + 1));
                 });
    return ax == last ? out : swapaxes(out, ax, last);
}

} // namespace vell::tensor::fft
