#include "VellTensor/Core/TensorError.hpp"
#include "VellTensor/Ops/Gemm.hpp"
#include "VellTensor/tests/TestSupport.hpp"

namespace vell::tensor {
namespace {

using testing::allClose;
using testing::randomArray;
using testing::VectorWidthLimit;

// Naive [M, K] x [K, N] on contiguous values.
std::vector<float> naiveMatmul(const std::vector<float>& a, const std::vector<float>& b,
                               std::int64_t M, std::int64_t K, std::int64_t N) {
    std::vector<float> c(static_cast<std::size_t>(M * N), 0.0f);
    for (std::int64_t i = 0; i < M; ++i)
        for (std::int64_t j = 0; j < N; ++j) {
            double s = 0;
            for (std::int64_t k = 0; k < K; ++k)
                s += double(a[static_cast<std::size_t>(i * K + k)]) *
                     b[static_cast<std::size_t>(k * N + j)];
            c[static_cast<std::size_t>(i * N + j)] = static_cast<float>(s);
        }
    return c;
}

TEST(Matmul, PlainTransposedAndSlicedOperands) {
    const array a = randomArray({5, 7}, 1);
    const array b = randomArray({7, 3}, 2);
    const std::vector<float> expected =
        naiveMatmul(a.to_vector<float>(), b.to_vector<float>(), 5, 7, 3);
    EXPECT_TRUE(allClose(matmul(a, b), expected, {5, 3}));
    // Transposed views go to sgemm without a copy; results must not change.
    const array at = transpose(contiguous(transpose(a)));
    const array bt = transpose(contiguous(transpose(b)));
    EXPECT_FALSE(at.is_contiguous());
    EXPECT_TRUE(allClose(matmul(at, bt), expected, {5, 3}));
    // A column slice has a leading dimension larger than its width.
    const array wide = randomArray({5, 10}, 3);
    const array part = slice(wide, 1, 2, 9);
    EXPECT_TRUE(allClose(
        matmul(part, b),
        naiveMatmul(contiguous(part).to_vector<float>(), b.to_vector<float>(), 5, 7, 3), {5, 3}));
    // A strided view that is neither layout is copied first.
    const array everyOther = slice(randomArray({5, 14}, 4), 1, 0, 14, 2);
    EXPECT_TRUE(allClose(
        matmul(everyOther, b),
        naiveMatmul(contiguous(everyOther).to_vector<float>(), b.to_vector<float>(), 5, 7, 3),
        {5, 3}));
    EXPECT_THROW(matmul(a, a), TensorError);
}

TEST(Matmul, BatchesBroadcastAndVectorsDropTheirAxis) {
    const array a = randomArray({2, 1, 3, 4}, 5);
    const array b = randomArray({5, 4, 2}, 6);
    const array c = matmul(a, b);
    ASSERT_EQ(c.shape(), (Shape{2, 5, 3, 2}));
    for (std::int64_t i = 0; i < 2; ++i)
        for (std::int64_t j = 0; j < 5; ++j) {
            const array ai = reshape(slice(a, 0, i, i + 1), {3, 4});
            const array bj = reshape(slice(b, 0, j, j + 1), {4, 2});
            const array cij = reshape(slice(slice(c, 0, i, i + 1), 1, j, j + 1), {3, 2});
            EXPECT_TRUE(allClose(
                cij, naiveMatmul(ai.to_vector<float>(), bj.to_vector<float>(), 3, 4, 2), {3, 2}));
        }
    // Batch axes against one matrix (a linear layer over [B, S, K]).
    const array seq = randomArray({2, 3, 4}, 9);
    const array proj = randomArray({4, 5}, 10);
    const array folded = matmul(seq, proj);
    ASSERT_EQ(folded.shape(), (Shape{2, 3, 5}));
    EXPECT_TRUE(allClose(
        folded, naiveMatmul(seq.to_vector<float>(), proj.to_vector<float>(), 6, 4, 5), {2, 3, 5}));
    const array v = randomArray({4}, 7);
    const array m = randomArray({4, 6}, 8);
    EXPECT_EQ(matmul(v, m).shape(), (Shape{6}));
    EXPECT_TRUE(allClose(matmul(v, m),
                         naiveMatmul(v.to_vector<float>(), m.to_vector<float>(), 1, 4, 6), {6}));
    EXPECT_EQ(matmul(transpose(m), v).shape(), (Shape{6}));
    EXPECT_EQ(matmul(astype(a, bfloat16), astype(b, bfloat16)).dtype(), bfloat16);
}

// The products on each kernel the processor has (the AVX-512 and AVX2 panels, OpenBLAS), against
// the definition: panels cut short at the edge of N (in either half of the AVX2 kernel's
// sixteen-column halves), rows of A left over after the twelve- and six-row passes, K past the
// last whole transpose block, too few panels for the threads, operands with leading dimensions
// wider than their rows, alpha and beta, and a C that beta = 0 must never read (it holds NaN).
TEST(Matmul, SgemmMatchesTheDefinitionOnEveryKernel) {
    struct Case {
        std::int64_t M, N, K;
        bool transA, transB;
        float alpha, beta;
    };
    const Case cases[] = {
        {37, 45, 19, false, false, 1.0f, 0.0f}, {37, 45, 19, false, true, 1.0f, 0.0f},
        {16, 32, 64, false, true, 0.5f, 0.25f}, {200, 3, 50, false, false, 1.0f, 1.0f},
        {37, 45, 19, true, true, 1.0f, 0.0f},   {25, 70, 0, false, true, 2.0f, 0.5f},
        {23, 57, 44, false, true, 1.5f, -0.5f},
    };
    for (int width : {512, 256, 0}) {
        const VectorWidthLimit limit(width);
        for (const Case& c : cases) {
            // Leading dimensions three wider than the rows each operand is stored in.
            const std::int64_t lda = (c.transA ? c.M : c.K) + 3, ldb = (c.transB ? c.K : c.N) + 3,
                               ldc = c.N + 3;
            const auto a = randomArray({c.transA ? c.K : c.M, lda}, 11).to_vector<float>();
            const auto b = randomArray({c.transB ? c.N : c.K, ldb}, 12).to_vector<float>();
            const auto start = randomArray({c.M, ldc}, 13).to_vector<float>();
            std::vector<float> out = start;
            if (c.beta == 0.0f)
                std::fill(out.begin(), out.end(), std::nanf(""));
            detail::sgemm(c.transA, c.transB, c.M, c.N, c.K, c.alpha, a.data(), lda, b.data(), ldb,
                          c.beta, out.data(), ldc);
            for (std::int64_t i = 0; i < c.M; ++i) {
                for (std::int64_t j = 0; j < ldc; ++j) {
                    const float got = out[static_cast<std::size_t>(i * ldc + j)];
                    if (j >= c.N) { // outside the product: untouched
                        if (c.beta != 0.0f) {
                            ASSERT_EQ(got, start[static_cast<std::size_t>(i * ldc + j)]);
                        }
                        continue;
                    }
                    double sum = 0;
                    for (std::int64_t k = 0; k < c.K; ++k) {
                        sum +=
                            double(
                                a[static_cast<std::size_t>(c.transA ? k * lda + i : i * lda + k)]) *
                            b[static_cast<std::size_t>(c.transB ? j * ldb + k : k * ldb + j)];
                    }
                    const double expected =
                        c.alpha * sum +
                        c.beta * double(start[static_cast<std::size_t>(i * ldc + j)]);
                    ASSERT_NEAR(got, expected, 1e-4 * (1 + std::abs(expected)))
                        << "M " << c.M << " N " << c.N << " K " << c.K << " row " << i << " column "
                        << j << ", vector width " << width;
                }
            }
        }
    }
}

// A linear layer's bfloat16 weight, read transposed where it is stored, gives the product of
// its widened copy: whole and cut-short panels, a weight sliced out of a wider one, too few rows
// for the panels, and a batch of inputs folded into rows.
TEST(Matmul, ABfloat16WeightGivesTheProductOfItsWidenedCopy) {
    for (int width : {512, 256}) {
        const VectorWidthLimit limit(width);
        for (const Shape& input : {Shape{37, 19}, Shape{16, 19}, Shape{5, 19}, Shape{2, 20, 19}}) {
            const array x = randomArray(input, 21);
            const array stored = astype(randomArray({45, 24}, 22), bfloat16);
            const array weight = slice(stored, 1, 2, 21); // [45, 19], rows 24 apart
            const array expected = matmul(x, transpose(contiguous(astype(weight, float32))));
            const array got = matmul(x, transpose(weight));
            ASSERT_EQ(got.dtype(), float32);
            EXPECT_TRUE(allClose(got, expected, 1e-5f))
                << shape_string(input) << ", vector width " << width;
        }
    }
}

struct ConvCase {
    Shape input;  // N, H, W, C
    Shape weight; // O, kh, kw, C / groups
    std::pair<int, int> stride, padding, dilation;
    int groups;
};

// Direct definition of the channels-last convolution.
std::vector<float> naiveConv(const array& x, const array& w, const ConvCase& c, Shape& outShape) {
    const auto xv = x.to_vector<float>();
    const auto wv = w.to_vector<float>();
    const std::int64_t N = c.input[0], H = c.input[1], W = c.input[2], C = c.input[3];
    const std::int64_t O = c.weight[0], kh = c.weight[1], kw = c.weight[2], Cg = c.weight[3];
    const std::int64_t OH =
        (H + 2 * c.padding.first - c.dilation.first * (kh - 1) - 1) / c.stride.first + 1;
    const std::int64_t OW =
        (W + 2 * c.padding.second - c.dilation.second * (kw - 1) - 1) / c.stride.second + 1;
    const std::int64_t Og = O / c.groups;
    outShape = {N, OH, OW, O};
    std::vector<float> out;
    for (std::int64_t n = 0; n < N; ++n)
        for (std::int64_t oy = 0; oy < OH; ++oy)
            for (std::int64_t ox = 0; ox < OW; ++ox)
                for (std::int64_t o = 0; o < O; ++o) {
                    const std::int64_t g = o / Og;
                    double s = 0;
                    for (std::int64_t ky = 0; ky < kh; ++ky)
                        for (std::int64_t kx = 0; kx < kw; ++kx)
                            for (std::int64_t ci = 0; ci < Cg; ++ci) {
                                const std::int64_t iy =
                                    oy * c.stride.first - c.padding.first + ky * c.dilation.first;
                                const std::int64_t ix = ox * c.stride.second - c.padding.second +
                                                        kx * c.dilation.second;
                                if (iy < 0 || iy >= H || ix < 0 || ix >= W)
                                    continue;
                                s += double(xv[static_cast<std::size_t>(
                                         ((n * H + iy) * W + ix) * C + g * Cg + ci)]) *
                                     wv[static_cast<std::size_t>(((o * kh + ky) * kw + kx) * Cg +
                                                                 ci)];
                            }
                    out.push_back(static_cast<float>(s));
                }
    return out;
}

TEST(Convolution, Conv2dMatchesTheDefinition) {
    const ConvCase cases[] = {
        {{1, 5, 6, 3}, {4, 3, 3, 3}, {1, 1}, {0, 0}, {1, 1}, 1},
        {{2, 9, 8, 1}, {5, 3, 3, 1}, {2, 2}, {1, 1}, {1, 1}, 1}, // the recognisers' stride-2 front
                                                                 // end
        {{1, 7, 7, 4}, {6, 2, 3, 2}, {1, 2}, {1, 0}, {2, 1}, 2}, // groups, dilation, uneven stride
        {{2, 6, 5, 6}, {6, 3, 3, 1}, {2, 2}, {1, 1}, {1, 1}, 6}, // depthwise
        {{1, 4, 4, 3}, {6, 3, 3, 1}, {1, 1}, {1, 1}, {1, 1}, 3}, // depthwise with two outputs per
                                                                 // channel
        {{2, 3, 4, 5}, {7, 1, 1, 5}, {1, 1}, {0, 0}, {1, 1}, 1}, // pointwise
    };
    std::uint32_t seed = 20;
    for (const ConvCase& c : cases) {
        const array x = randomArray(c.input, seed++);
        const array w = randomArray(c.weight, seed++);
        Shape outShape;
        const std::vector<float> expected = naiveConv(x, w, c, outShape);
        EXPECT_TRUE(allClose(conv2d(x, w, c.stride, c.padding, c.dilation, c.groups), expected,
                             outShape, 1e-4f))
            << shape_string(c.input) << " " << shape_string(c.weight);
    }
    EXPECT_THROW(conv2d(zeros({1, 4, 4, 3}), zeros({4, 3, 3, 2})), TensorError);
}

TEST(Convolution, Conv1dIsTheOneRowCase) {
    // [N, L, C] with a depthwise kernel of 9 and "same" padding, as in a conformer block.
    const array x = randomArray({1, 20, 4}, 40);
    const array w = randomArray({4, 9, 1}, 41);
    const array y = conv1d(x, w, 1, 4, 1, 4);
    EXPECT_EQ(y.shape(), (Shape{1, 20, 4}));
    const array reference =
        squeeze(conv2d(expand_dims(x, 1), expand_dims(w, 1), {1, 1}, {0, 4}, {1, 1}, 4), 1);
    EXPECT_TRUE(allClose(y, reference));
    Shape shape;
    const ConvCase c{{1, 1, 20, 4}, {4, 1, 9, 1}, {1, 1}, {0, 4}, {1, 1}, 4};
    EXPECT_TRUE(
        allClose(y, naiveConv(expand_dims(x, 1), expand_dims(w, 1), c, shape), {1, 20, 4}, 1e-4f));
    // Strided, dilated, grouped.
    const array x2 = randomArray({2, 11, 6}, 42);
    const array w2 = randomArray({4, 3, 3}, 43);
    const ConvCase c2{{2, 1, 11, 6}, {4, 1, 3, 3}, {1, 2}, {0, 1}, {1, 2}, 2};
    const std::vector<float> expected =
        naiveConv(expand_dims(x2, 1), expand_dims(w2, 1), c2, shape);
    EXPECT_TRUE(allClose(conv1d(x2, w2, 2, 1, 2, 2), expected, {2, shape[2], 4}, 1e-4f));
}

TEST(Convolution, TransposedConv1dScattersEveryTap) {
    struct Case {
        Shape input, weight;
        int stride, padding, dilation, outputPadding;
    };
    const Case cases[] = {{{1, 5, 3}, {4, 3, 3}, 1, 0, 1, 0},
                          {{2, 4, 2}, {3, 4, 2}, 2, 1, 1, 1},
                          {{1, 3, 2}, {2, 2, 2}, 3, 0, 2, 0}};
    std::uint32_t seed = 100;
    for (const Case& c : cases) {
        const array x = randomArray(c.input, seed++);
        const array w = randomArray(c.weight, seed++);
        const auto xv = x.to_vector<float>(), wv = w.to_vector<float>();
        const std::int64_t N = c.input[0], L = c.input[1], C = c.input[2], O = c.weight[0],
                           K = c.weight[1];
        const std::int64_t length =
            (L - 1) * c.stride - 2 * c.padding + c.dilation * (K - 1) + 1 + c.outputPadding;
        // Gather form of the definition: output p sums the taps that land on it.
        std::vector<float> expected;
        for (std::int64_t n = 0; n < N; ++n)
            for (std::int64_t p = 0; p < length; ++p)
                for (std::int64_t o = 0; o < O; ++o) {
                    double s = 0;
                    for (std::int64_t l = 0; l < L; ++l)
                        for (std::int64_t k = 0; k < K; ++k)
                            if (l * c.stride - c.padding + k * c.dilation == p)
                                for (std::int64_t ci = 0; ci < C; ++ci)
                                    s +=
                                        double(xv[static_cast<std::size_t>((n * L + l) * C + ci)]) *
                                        wv[static_cast<std::size_t>((o * K + k) * C + ci)];
                    expected.push_back(static_cast<float>(s));
                }
        EXPECT_TRUE(
            allClose(conv_transpose1d(x, w, c.stride, c.padding, c.dilation, c.outputPadding),
                     expected, {N, length, O}, 1e-4f));
    }
}

} // namespace
} // namespace vell::tensor
