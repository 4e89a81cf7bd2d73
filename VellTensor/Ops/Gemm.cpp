#include "VellTensor/Ops/Gemm.hpp"

#include "VellTensor/Core/ThreadPool.hpp"

#include <cblas.h>

#include <algorithm>
#include <mutex>

namespace vell::tensor::detail {

namespace {

// OpenBLAS keeps its thread count process-wide: one thread per call, the pool gives the rest.
void singleThreadedBlas() {
    static std::once_flag once;
    std::call_once(once, [] { openblas_set_num_threads(1); });
}

// Pieces of at least this many multiply-adds, so that a small product stays on one thread.
constexpr double kMinimumPieceWork = 1 << 18;

} // namespace

void sgemmSerial(bool transA, bool transB, std::int64_t M, std::int64_t N, std::int64_t K, float alpha,
                 const float* A, std::int64_t lda, const float* B, std::int64_t ldb, float beta, float* C,
                 std::int64_t ldc) {
    singleThreadedBlas();
    if (M <= 0 || N <= 0) return;
    cblas_sgemm(CblasRowMajor, transA ? CblasTrans : CblasNoTrans, transB ? CblasTrans : CblasNoTrans,
                static_cast<int>(M), static_cast<int>(N), static_cast<int>(K), alpha, A, static_cast<int>(lda), B,
                static_cast<int>(ldb), beta, C, static_cast<int>(ldc));
}

void sgemm(bool transA, bool transB, std::int64_t M, std::int64_t N, std::int64_t K, float alpha, const float* A,
           std::int64_t lda, const float* B, std::int64_t ldb, float beta, float* C, std::int64_t ldc) {
    if (M <= 0 || N <= 0) return;
    const double work = double(M) * double(N) * double(std::max<std::int64_t>(K, 1));
    // One piece per thread: every piece packs the whole of the operand it does not split, so
    // more pieces would pack it again and again.
    const std::int64_t most = std::max<std::int64_t>(
        1, std::min<std::int64_t>(get_num_threads(), static_cast<std::int64_t>(work / kMinimumPieceWork)));
    // Split the longer side of the result; pieces of whole 16-wide column blocks keep the
    // kernels' vector tiles full.
    if (N >= M) {
        const std::int64_t blocks = (N + 15) / 16;
        parallel_for(blocks, (blocks + most - 1) / most, [&](std::int64_t begin, std::int64_t end) {
            const std::int64_t n0 = begin * 16, n1 = std::min(N, end * 16);
            const float* b = transB ? B + n0 * ldb : B + n0;
            sgemmSerial(transA, transB, M, n1 - n0, K, alpha, A, lda, b, ldb, beta, C + n0, ldc);
        });
    } else {
        parallel_for(M, (M + most - 1) / most, [&](std::int64_t begin, std::int64_t end) {
            const float* a = transA ? A + begin : A + begin * lda;
            sgemmSerial(transA, transB, end - begin, N, K, alpha, a, lda, B, ldb, beta, C + begin * ldc, ldc);
        });
    }
}

} // namespace vell::tensor::detail
