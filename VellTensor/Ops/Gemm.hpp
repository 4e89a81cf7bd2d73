#pragma once

// Single-precision matrix products on the runtime's own thread pool. The rows or columns of the
// result are split into pieces and each piece is one single-threaded OpenBLAS call, so that the
// runtime never has two thread pools competing for the cores: OpenBLAS's own workers spin and
// yield between calls, and interleaved with the runtime's kernels (a dequantised tile, an
// unfolded convolution block, a layer's element-wise steps) the two pools took turns starving
// each other. Each element is still one sum over the whole of K by the same kernel.
//
// Internal to the runtime's operations; callable from any thread.

#include <cstdint>

namespace vell::tensor::detail {

// C[M, N] = alpha · op(A)[M, K] · op(B)[K, N] + beta · C, row-major, with OpenBLAS's leading
// dimensions (op = transposed when the flag is set).
void sgemm(bool transA, bool transB, std::int64_t M, std::int64_t N, std::int64_t K, float alpha, const float* A,
           std::int64_t lda, const float* B, std::int64_t ldb, float beta, float* C, std::int64_t ldc);

// The same product computed on the calling thread only (for callers already inside a piece of
// parallel work).
void sgemmSerial(bool transA, bool transB, std::int64_t M, std::int64_t N, std::int64_t K, float alpha,
                 const float* A, std::int64_t lda, const float* B, std::int64_t ldb, float beta, float* C,
                 std::int64_t ldc);

} // namespace vell::tensor::detail
