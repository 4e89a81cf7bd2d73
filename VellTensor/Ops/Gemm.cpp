#include "VellTensor/Ops/Gemm.hpp"

#include "VellTensor/Core/ThreadPool.hpp"
#include "VellTensor/Ops/Kernels.hpp"

#include <cblas.h>

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vell::tensor::detail {

namespace {

// OpenBLAS keeps its thread count process-wide: one thread per call, the pool gives the rest.
void singleThreadedBlas() {
    static std::once_flag once;
    std::call_once(once, [] { openblas_set_num_threads(1); });
}

// Pieces of at least this many multiply-adds, so that a small product stays on one thread.
constexpr double kMinimumPieceWork = 1 << 18;

// The panel kernel's range: enough rows of A to pay for packing a panel, and a panel (K · 32
// floats) that a core's second-level cache holds.
constexpr std::int64_t kPanelMinimumRows = 16;
constexpr std::int64_t kPanelMaximumDepth = 8192;

// Rows of A per pass over a panel: 24 accumulators, two weight vectors and a broadcast fill the
// 32 vector registers, and every panel vector loaded serves twelve rows.
constexpr int kPanelRows = 12;
// The same for AVX2's 16 registers, half a panel at a time: six rows of sixteen columns are 12
// accumulators, beside two weight vectors and a broadcast.
constexpr int kPanelRows256 = 6;

#if defined(__x86_64__)

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"

template <int R>
__attribute__((target("avx512f"))) void panelRows(const float* A, std::int64_t lda, std::int64_t K,
                                                  const float* panel, int columns, float alpha,
                                                  float beta, float* C, std::int64_t ldc) {
    __m512 low[R], high[R];
#pragma GCC unroll 12
    for (int i = 0; i < R; ++i) {
        low[i] = _mm512_setzero_ps();
        high[i] = _mm512_setzero_ps();
    }
    for (std::int64_t k = 0; k < K; ++k) {
        const __m512 p0 = _mm512_loadu_ps(panel + k * kPanelColumns);
        const __m512 p1 = _mm512_loadu_ps(panel + k * kPanelColumns + 16);
#pragma GCC unroll 12
        for (int i = 0; i < R; ++i) {
            const __m512 a = _mm512_set1_ps(A[i * lda + k]);
            low[i] = _mm512_fmadd_ps(a, p0, low[i]);
            high[i] = _mm512_fmadd_ps(a, p1, high[i]);
        }
    }
    const auto mask = [](int n) {
        return static_cast<__mmask16>(n >= 16 ? 0xFFFF : n <= 0 ? 0 : (1u << n) - 1);
    };
    const __mmask16 lowMask = mask(columns), highMask = mask(columns - 16);
    const __m512 scale = _mm512_set1_ps(alpha);
    const __m512 keep = _mm512_set1_ps(beta);
#pragma GCC unroll 12
    for (int i = 0; i < R; ++i) {
        float* c = C + i * ldc;
        __m512 l = _mm512_mul_ps(low[i], scale), h = _mm512_mul_ps(high[i], scale);
        // beta = 0 never reads C: it may hold anything, NaN included.
        if (beta != 0.0f) {
            l = _mm512_fmadd_ps(_mm512_maskz_loadu_ps(lowMask, c), keep, l);
            h = _mm512_fmadd_ps(_mm512_maskz_loadu_ps(highMask, c + 16), keep, h);
        }
        _mm512_mask_storeu_ps(c, lowMask, l);
        _mm512_mask_storeu_ps(c + 16, highMask, h);
    }
}

// Sixteen rows of sixteen floats (leading dimension ld) stored transposed: row k of the result,
// at target + k · kPanelColumns, holds element k of every source row.
__attribute__((target("avx512f"))) void transpose16(const float* source, std::int64_t ld,
                                                    float* target) {
    __m512 r[16], t[16];
    for (int i = 0; i < 16; ++i)
        r[i] = _mm512_loadu_ps(source + i * ld);
    for (int i = 0; i < 16; i += 2) {
        t[i] = _mm512_unpacklo_ps(r[i], r[i + 1]);
        t[i + 1] = _mm512_unpackhi_ps(r[i], r[i + 1]);
    }
    for (int i = 0; i < 16; i += 4) {
        r[i] = _mm512_shuffle_ps(t[i], t[i + 2], 0x44);
        r[i + 1] = _mm512_shuffle_ps(t[i], t[i + 2], 0xEE);
        r[i + 2] = _mm512_shuffle_ps(t[i + 1], t[i + 3], 0x44);
        r[i + 3] = _mm512_shuffle_ps(t[i + 1], t[i + 3], 0xEE);
    }
    for (int i = 0; i < 16; i += 8) {
        for (int j = 0; j < 4; ++j) {
            t[i + j] = _mm512_shuffle_f32x4(r[i + j], r[i + j + 4], 0x88);
            t[i + j + 4] = _mm512_shuffle_f32x4(r[i + j], r[i + j + 4], 0xDD);
        }
    }
    for (int j = 0; j < 8; ++j) {
        r[j] = _mm512_shuffle_f32x4(t[j], t[j + 8], 0x88);
        r[j + 8] = _mm512_shuffle_f32x4(t[j], t[j + 8], 0xDD);
    }
    for (int i = 0; i < 16; ++i)
        _mm512_storeu_ps(target + i * kPanelColumns, r[i]);
}

// Lanes [0, n) of eight set, the rest clear.
__attribute__((target("avx2"))) inline __m256i lanesBelow(int n) {
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(n), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}

// panelRows at half the width: the panel's two halves of sixteen columns one after the other
// (a half past `columns` is skipped), each element the same sum in the same order.
template <int R>
__attribute__((target("avx2,fma"))) void
panelRows256(const float* A, std::int64_t lda, std::int64_t K, const float* panel, int columns,
             float alpha, float beta, float* C, std::int64_t ldc) {
    const __m256 scale = _mm256_set1_ps(alpha);
    const __m256 keep = _mm256_set1_ps(beta);
    for (int h = 0; h < columns; h += 16) {
        __m256 low[R], high[R];
#pragma GCC unroll 6
        for (int i = 0; i < R; ++i) {
            low[i] = _mm256_setzero_ps();
            high[i] = _mm256_setzero_ps();
        }
        const float* half = panel + h;
        for (std::int64_t k = 0; k < K; ++k) {
            const __m256 p0 = _mm256_loadu_ps(half + k * kPanelColumns);
            const __m256 p1 = _mm256_loadu_ps(half + k * kPanelColumns + 8);
#pragma GCC unroll 6
            for (int i = 0; i < R; ++i) {
                const __m256 a = _mm256_broadcast_ss(A + i * lda + k);
                low[i] = _mm256_fmadd_ps(a, p0, low[i]);
                high[i] = _mm256_fmadd_ps(a, p1, high[i]);
            }
        }
        const int width = columns - h;
        const __m256i lowMask = lanesBelow(width), highMask = lanesBelow(width - 8);
#pragma GCC unroll 6
        for (int i = 0; i < R; ++i) {
            float* c = C + i * ldc + h;
            __m256 l = _mm256_mul_ps(low[i], scale), u = _mm256_mul_ps(high[i], scale);
            if (width >= 16) {
                if (beta != 0.0f) {
                    l = _mm256_fmadd_ps(_mm256_loadu_ps(c), keep, l);
                    u = _mm256_fmadd_ps(_mm256_loadu_ps(c + 8), keep, u);
                }
                _mm256_storeu_ps(c, l);
                _mm256_storeu_ps(c + 8, u);
                continue;
            }
            // Masked lanes are neither read nor written: C may end where the product does.
            if (beta != 0.0f) {
                l = _mm256_fmadd_ps(_mm256_maskload_ps(c, lowMask), keep, l);
                u = _mm256_fmadd_ps(_mm256_maskload_ps(c + 8, highMask), keep, u);
            }
            _mm256_maskstore_ps(c, lowMask, l);
            _mm256_maskstore_ps(c + 8, highMask, u);
        }
    }
}

// transpose16 for eight rows of eight floats.
__attribute__((target("avx2"))) void transpose8(const float* source, std::int64_t ld,
                                                float* target) {
    __m256 r[8], t[8];
    for (int i = 0; i < 8; ++i)
        r[i] = _mm256_loadu_ps(source + i * ld);
    for (int i = 0; i < 8; i += 2) {
        t[i] = _mm256_unpacklo_ps(r[i], r[i + 1]);
        t[i + 1] = _mm256_unpackhi_ps(r[i], r[i + 1]);
    }
    for (int i = 0; i < 8; i += 4) {
        r[i] = _mm256_shuffle_ps(t[i], t[i + 2], 0x44);
        r[i + 1] = _mm256_shuffle_ps(t[i], t[i + 2], 0xEE);
        r[i + 2] = _mm256_shuffle_ps(t[i + 1], t[i + 3], 0x44);
        r[i + 3] = _mm256_shuffle_ps(t[i + 1], t[i + 3], 0xEE);
    }
    for (int j = 0; j < 4; ++j) {
        t[j] = _mm256_permute2f128_ps(r[j], r[j + 4], 0x20);
        t[j + 4] = _mm256_permute2f128_ps(r[j], r[j + 4], 0x31);
    }
    for (int i = 0; i < 8; ++i)
        _mm256_storeu_ps(target + i * kPanelColumns, t[i]);
}

#pragma GCC diagnostic pop

// Calls kernel(std::integral_constant<int, R>()) for R = rows, one of 1 … sizeof...(Rs).
template <int... Rs, class Kernel>
void withRows(int rows, std::integer_sequence<int, Rs...>, const Kernel& kernel) {
    ((rows == Rs + 1 ? kernel(std::integral_constant<int, Rs + 1>()) : void()), ...);
}

// The rows of A in passes of at most `Rows`: kernel(rows, first row).
template <int Rows, class Kernel> void inPasses(std::int64_t M, const Kernel& kernel) {
    for (std::int64_t m = 0; m < M; m += Rows) {
        const int rows = static_cast<int>(std::min<std::int64_t>(Rows, M - m));
        withRows(rows, std::make_integer_sequence<int, Rows>(), [&](auto r) { kernel(r, m); });
    }
}

#endif

// Columns [n0, n0 + columns) of op(B) as a panel ([K][32], the rest zero).
void packPanel(bool transB, const float* B, std::int64_t ldb, std::int64_t K, std::int64_t n0,
               int columns, float* panel) {
    if (transB) {
        rowsIntoPanel(B + n0 * ldb, ldb, columns, K, panel);
        return;
    }
    for (std::int64_t k = 0; k < K; ++k) {
        float* target = panel + k * kPanelColumns;
        std::copy(B + k * ldb + n0, B + k * ldb + n0 + columns, target);
        std::fill(target + columns, target + kPanelColumns, 0.0f);
    }
}

} // namespace

void sgemmSerial(bool transA, bool transB, std::int64_t M, std::int64_t N, std::int64_t K,
                 float alpha, const float* A, std::int64_t lda, const float* B, std::int64_t ldb,
                 float beta, float* C, std::int64_t ldc) {
    singleThreadedBlas();
    if (M <= 0 || N <= 0)
        return;
    cblas_sgemm(CblasRowMajor, transA ? CblasTrans : CblasNoTrans,
                transB ? CblasTrans : CblasNoTrans, static_cast<int>(M), static_cast<int>(N),
                static_cast<int>(K), alpha, A, static_cast<int>(lda), B, static_cast<int>(ldb),
                beta, C, static_cast<int>(ldc));
}

PanelPacker convertedRowsPacker(std::int64_t K, PanelRows rows) {
    return [K, rows = std::move(rows)](std::int64_t n0, int columns, float* panel) {
        thread_local std::vector<float> block;
        block.resize(static_cast<std::size_t>(kPanelColumns * K));
        rows(n0, columns, block.data());
        rowsIntoPanel(block.data(), K, columns, K, panel);
    };
}

std::int64_t productPieces(std::int64_t M, std::int64_t N, std::int64_t K) {
    const double work = double(M) * double(N) * double(std::max<std::int64_t>(K, 1));
    // One piece per thread: every piece packs the whole of the operand it does not split, so
    // more pieces would pack it again and again.
    return std::max<std::int64_t>(
        1, std::min<std::int64_t>(get_num_threads(),
                                  static_cast<std::int64_t>(work / kMinimumPieceWork)));
}

// A panel costs as many loads as the products it serves with one row of A: worth it from a few
// rows on. At 16 rows the AVX2 form already beats single-threaded OpenBLAS on column strips.
bool panelsSuit(std::int64_t M, std::int64_t K) {
    return M >= kPanelMinimumRows && K <= kPanelMaximumDepth && vector_width() >= 256;
}

void rowsIntoPanel(const float* rows, std::int64_t ld, int count, std::int64_t K, float* panel) {
    // Blocks of as many columns as the widest transpose takes: a full block goes through it.
    const int width = vector_width();
    const int block = width >= 512 ? 16 : 8;
    for (int j0 = 0; j0 < kPanelColumns; j0 += block) {
        const int n = std::clamp(count - j0, 0, block);
        float* column = panel + j0;
        std::int64_t k = 0;
#if defined(__x86_64__)
        if (n == block && width >= 256) {
            const auto transpose = width >= 512 ? transpose16 : transpose8;
            for (; k + block <= K; k += block)
                transpose(rows + j0 * ld + k, ld, column + k * kPanelColumns);
        }
#endif
        for (; k < K; ++k) {
            float* target = column + k * kPanelColumns;
            for (int j = 0; j < n; ++j)
                target[j] = rows[(j0 + j) * ld + k];
            std::fill(target + n, target + block, 0.0f);
        }
    }
}

void panelProduct(const float* A, std::int64_t lda, std::int64_t M, std::int64_t K,
                  const float* panel, int columns, float alpha, float beta, float* C,
                  std::int64_t ldc) {
#if defined(__x86_64__)
    const int width = vector_width();
    if (width >= 512) {
        inPasses<kPanelRows>(M, [&](auto r, std::int64_t m) {
            panelRows<decltype(r)::value>(A + m * lda, lda, K, panel, columns, alpha, beta,
                                          C + m * ldc, ldc);
        });
        return;
    }
    if (width >= 256) {
        inPasses<kPanelRows256>(M, [&](auto r, std::int64_t m) {
            panelRows256<decltype(r)::value>(A + m * lda, lda, K, panel, columns, alpha, beta,
                                             C + m * ldc, ldc);
        });
        return;
    }
#endif
    (void)A, (void)lda, (void)M, (void)K, (void)panel, (void)columns, (void)alpha, (void)beta,
        (void)C, (void)ldc;
    throw std::logic_error("panelProduct needs AVX2 or AVX-512");
}

void panelProducts(std::int64_t M, std::int64_t N, std::int64_t K, float alpha, const float* A,
                   std::int64_t lda, const PanelPacker& pack, float beta, float* C,
                   std::int64_t ldc, std::int64_t most) {
    const std::int64_t panels = (N + kPanelColumns - 1) / kPanelColumns;
    // With fewer panels than pieces, A's rows are split as well (each part packs the panel again).
    const std::int64_t rowParts =
        std::clamp<std::int64_t>(most / panels, 1, std::max<std::int64_t>(1, M / (4 * kPanelRows)));
    const std::int64_t pieces = panels * rowParts;
    // Panels are taken one at a time, so that threads the machine runs late take fewer; a small
    // product keeps to its `most` pieces.
    const std::int64_t grain =
        most >= get_num_threads() ? 1 : (pieces + most - 1) / std::max<std::int64_t>(most, 1);
    parallel_for(pieces, grain, [&](std::int64_t begin, std::int64_t end) {
        thread_local std::vector<float> panel;
        panel.resize(static_cast<std::size_t>(K * kPanelColumns));
        std::int64_t packed = -1;
        for (std::int64_t piece = begin; piece < end; ++piece) {
            const std::int64_t p = piece / rowParts, part = piece % rowParts;
            const std::int64_t n0 = p * kPanelColumns;
            const int columns = static_cast<int>(std::min(kPanelColumns, N - n0));
            if (p != packed) {
                pack(n0, columns, panel.data());
                packed = p;
            }
            const std::int64_t m0 = part * M / rowParts, m1 = (part + 1) * M / rowParts;
            panelProduct(A + m0 * lda, lda, m1 - m0, K, panel.data(), columns, alpha, beta,
                         C + m0 * ldc + n0, ldc);
        }
    });
}

void sgemm(bool transA, bool transB, std::int64_t M, std::int64_t N, std::int64_t K, float alpha,
           const float* A, std::int64_t lda, const float* B, std::int64_t ldb, float beta, float* C,
           std::int64_t ldc) {
    if (M <= 0 || N <= 0)
        return;
    const std::int64_t most = productPieces(M, N, K);
    // A transposed A has no rows to broadcast from.
    if (!transA && panelsSuit(M, K)) {
        const PanelPacker pack = [&](std::int64_t n0, int columns, float* panel) {
            packPanel(transB, B, ldb, K, n0, columns, panel);
        };
        panelProducts(M, N, K, alpha, A, lda, pack, beta, C, ldc, most);
        return;
    }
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
            sgemmSerial(transA, transB, end - begin, N, K, alpha, a, lda, B, ldb, beta,
                        C + begin * ldc, ldc);
        });
    }
}

} // namespace vell::tensor::detail
