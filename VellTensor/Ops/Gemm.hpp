#pragma once

// Single-precision matrix products on the runtime's own thread pool. The rows or columns of the
// result are split into pieces and each piece is one single-threaded OpenBLAS call, so that the
// runtime never has two thread pools competing for the cores: OpenBLAS's own workers spin and
// yield between calls, and interleaved with the runtime's kernels (a dequantised tile, an
// unfolded convolution block, a layer's element-wise steps) the two pools took turns starving
// each other. Each element is still one sum over the whole of K by the same kernel. On AVX2 and
// AVX-512 processors the pieces run the runtime's own panel kernel (below) instead of OpenBLAS.
//
// Internal to the runtime's operations; callable from any thread.

#include <cstdint>
#include <functional>

namespace vell::tensor::detail {

// C[M, N] = alpha · op(A)[M, K] · op(B)[K, N] + beta · C, row-major, with OpenBLAS's leading
// dimensions (op = transposed when the flag is set).
void sgemm(bool transA, bool transB, std::int64_t M, std::int64_t N, std::int64_t K, float alpha,
           const float* A, std::int64_t lda, const float* B, std::int64_t ldb, float beta, float* C,
           std::int64_t ldc);

// The same product computed on the calling thread only (for callers already inside a piece of
// parallel work).
void sgemmSerial(bool transA, bool transB, std::int64_t M, std::int64_t N, std::int64_t K,
                 float alpha, const float* A, std::int64_t lda, const float* B, std::int64_t ldb,
                 float beta, float* C, std::int64_t ldc);

// ---- The panel product kernel (only where vector_width() >= 256) ----
// OpenBLAS of this generation runs its AVX2 kernels on AVX-512 processors it does not know by
// name, at half the width the processor has; this kernel multiplies at the full width. Its AVX2
// form reads the same panels and sums every element in the same order; beside OpenBLAS's own
// threads it saves the packing each of the runtime's pieces would repeat.

// Columns of the right-hand operand in one panel.
constexpr std::int64_t kPanelColumns = 32;

// C[M, columns] = alpha · A[M, K] · P + beta · C on the calling thread. P is a panel: up to 32
// columns of the right-hand operand stored k-major ([K][32]; columns from `columns` on hold
// zeros). A is row-major with leading dimension lda; C's columns from `columns` on are untouched.
void panelProduct(const float* A, std::int64_t lda, std::int64_t M, std::int64_t K,
                  const float* panel, int columns, float alpha, float beta, float* C,
                  std::int64_t ldc);

// A panel filled from rows [0, count ≤ 32) of a row-major block (leading dimension ld, K values
// long); the columns from `count` on get zeros.
void rowsIntoPanel(const float* rows, std::int64_t ld, int count, std::int64_t K, float* panel);

// How many pieces a product of this size is split into at most (small products stay whole).
std::int64_t productPieces(std::int64_t M, std::int64_t N, std::int64_t K);

// Whether a product with M rows of depth K runs on panels (the kernel is here, and the rows pay
// for packing the panels): the one rule for sgemm, bfloat16 weights and quantised weights.
bool panelsSuit(std::int64_t M, std::int64_t K);

// Fills `panel` with columns [n0, n0 + columns) of the right-hand operand, k-major, the columns
// from `columns` to 32 with zeros. Called on the pool's threads.
using PanelPacker = std::function<void(std::int64_t n0, int columns, float* panel)>;

// Writes the right-hand operand's rows [first, first + count) (count ≤ 32), each K floats, one
// after another into `block`.
using PanelRows = std::function<void(std::int64_t first, int count, float* block)>;

// The packer of a right-hand operand stored as [N][K] (a transposed one) whose rows must be
// converted on the way (dequantised or widened): `rows` writes a panel's rows into a block that
// is then turned into panel columns.
PanelPacker convertedRowsPacker(std::int64_t K, PanelRows rows);

// C[M, N] = alpha · A[M, K] · B + beta · C on the pool, B given panel by panel through `pack`,
// in at most `most` pieces at once.
void panelProducts(std::int64_t M, std::int64_t N, std::int64_t K, float alpha, const float* A,
                   std::int64_t lda, const PanelPacker& pack, float beta, float* C,
                   std::int64_t ldc, std::int64_t most);

} // namespace vell::tensor::detail
