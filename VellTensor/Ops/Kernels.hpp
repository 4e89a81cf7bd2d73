#pragma once

// Helpers shared by the operation sources; not part of the public interface.

#include "VellTensor/Core/Array.hpp"
#include "VellTensor/Core/ThreadPool.hpp"

#include <array>
#include <cstdint>

namespace vell::tensor::detail {

// Strides that read `a` as if broadcast to `shape` (0 on broadcast axes).
Strides broadcast_strides(const array& a, const Shape& shape);

// Calls body(row, offsets, innerCount, innerStrides) for every row of `shape` (all axes but
// the last), in parallel, with each input's element offset of the row's first element.
template <std::size_t K, typename Body>
void for_each_row(const Shape& shape, const std::array<Strides, K>& strides, Body&& body) {
    const std::size_t nd = shape.size();
    if (nd == 0) {
        std::array<std::int64_t, K> offsets{};
        std::array<std::int64_t, K> inner{};
        body(std::int64_t{0}, offsets, std::int64_t{1}, inner);
        return;
    }
    const std::int64_t innerCount = shape.back();
    std::int64_t rows = 1;
    for (std::size_t d = 0; d + 1 < nd; ++d)
        rows *= shape[d];
    if (rows == 0 || innerCount == 0)
        return;
    std::array<std::int64_t, K> innerStrides{};
    for (std::size_t k = 0; k < K; ++k)
        innerStrides[k] = strides[k].back();
    const std::int64_t grain = std::max<std::int64_t>(1, 32768 / innerCount);
    parallel_for(rows, grain, [&](std::int64_t begin, std::int64_t end) {
        std::vector<std::int64_t> index(nd, 0);
        std::int64_t rest = begin;
        for (std::size_t d = nd - 1; d-- > 0;) {
            index[d] = rest % shape[d];
            rest /= shape[d];
        }
        std::array<std::int64_t, K> offsets{};
        for (std::size_t k = 0; k < K; ++k) {
            for (std::size_t d = 0; d + 1 < nd; ++d)
                offsets[k] += index[d] * strides[k][d];
        }
        for (std::int64_t row = begin; row < end; ++row) {
            body(row, offsets, innerCount, innerStrides);
            for (std::size_t d = nd - 1; d-- > 0;) {
                ++index[d];
                for (std::size_t k = 0; k < K; ++k)
                    offsets[k] += strides[k][d];
                if (index[d] < shape[d])
                    break;
                for (std::size_t k = 0; k < K; ++k)
                    offsets[k] -= shape[d] * strides[k][d];
                index[d] = 0;
            }
        }
    });
}

// Dot product with independent partial sums, so the compiler can vectorise it.
inline float dot(const float* a, const float* b, std::int64_t n) {
    float partial[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    std::int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        for (int k = 0; k < 8; ++k)
            partial[k] += a[i + k] * b[i + k];
    }
    float total = 0;
    for (; i < n; ++i)
        total += a[i] * b[i];
    for (int k = 0; k < 8; ++k)
        total += partial[k];
    return total;
}

// Lets tests run the narrower or the portable kernels on a machine that has wider ones: 0 runs
// the portable kernels, 256 at most the AVX2 ones, 512 (the default) whatever the processor has.
void limit_vector_width(int bits);
// The widest vector kernels in use: 512, 256 or 0 (see limit_vector_width).
int vector_width();

// `a` as contiguous float32 data (a copy only when needed).
array contiguous_f32(const array& a);

} // namespace vell::tensor::detail
