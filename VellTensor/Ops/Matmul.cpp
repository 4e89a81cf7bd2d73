#include "VellTensor/Ops/Ops.hpp"

#include "VellTensor/Core/TensorError.hpp"
#include "VellTensor/Ops/Gemm.hpp"
#include "VellTensor/Ops/Kernels.hpp"

#include <limits>
#include <optional>

namespace vell::tensor {

namespace {

// How one operand's matrices are laid out for sgemm without copying.
struct Operand {
    array data;              // float32, possibly a strided view
    bool transposed = false; // stored column-major (a transposed view)
    std::int64_t ld = 0;     // leading dimension for sgemm
};

Operand prepare(const array& x0, std::int64_t rows, std::int64_t cols) {
    if (x0.dtype() != float32 && x0.ndim() == 2 && x0.strides()[0] == 1 &&
        x0.strides()[1] == rows && rows > 1) {
        // The transposed view of a stored matrix (a linear layer's bfloat16 weight): widened in
        // its stored order and read transposed, rather than gathered column by column first.
        return {astype(transpose(x0), float32), true, rows};
    }
    array x = astype(x0, float32);
    const std::size_t nd = x.ndim();
    const std::int64_t s1 = x.strides()[nd - 1];
    const std::int64_t s0 = x.strides()[nd - 2];
    if ((s1 == 1 || cols == 1) && (s0 >= cols || rows == 1) && s0 >= 0) {
        return {x, false, std::max<std::int64_t>({s0, cols, 1})};
    }
    if ((s0 == 1 || rows == 1) && (s1 >= rows || cols == 1) && s1 >= 0) {
        return {x, true, std::max<std::int64_t>({s1, rows, 1})};
    }
    x = contiguous(x);
    return {x, false, std::max<std::int64_t>(cols, 1)};
}

Shape batchPart(const Shape& shape) {
    return Shape(shape.begin(), shape.end() - 2);
}

// A linear layer's bfloat16 weight (the transposed view of a stored [N, K] matrix) against rows
// of A: its rows go into the kernel's panels as they are widened, sixteen at a time, instead of
// the whole matrix being widened into memory first on every call. None when this does not apply.
std::optional<array> productWithStoredBfloat16(const Operand& A, const array& b, std::int64_t M,
                                               std::int64_t N, std::int64_t K,
                                               const Shape& outShape) {
    if (A.transposed || b.dtype() != bfloat16 || b.ndim() != 2 || b.strides()[0] != 1 ||
        b.strides()[1] < K || N < 2 || !detail::panelsSuit(M, K)) {
        return std::nullopt;
    }
    const bfloat16_t* weight = b.data<bfloat16_t>();
    const std::int64_t ld = b.strides()[1];
    const detail::PanelPacker pack =
        detail::convertedRowsPacker(K, [&](std::int64_t first, int count, float* block) {
            for (int r = 0; r < count; ++r) {
                convert(weight + (first + r) * ld, bfloat16, block + r * K, float32,
                        static_cast<std::size_t>(K));
            }
        });
    array out = array::empty(outShape, float32);
    detail::panelProducts(M, N, K, 1.0f, A.data.data<float>(), A.ld, pack, 0.0f, out.data<float>(),
                          N, detail::productPieces(M, N, K));
    return out;
}

} // namespace

array matmul(const array& a0, const array& b0) {
    if (a0.ndim() == 0 || b0.ndim() == 0)
        throw TensorError("matmul needs arrays of at least one dimension");
    if (a0.dtype() == complex64 || b0.dtype() == complex64)
        throw TensorError("matmul does not take complex64 arrays");
    Dtype result = promote_types(a0.dtype(), b0.dtype());
    if (!is_floating_point(result))
        result = float32;
    // [..., M, K] times one matrix: fold the batch axes into M and make a single sgemm call.
    if (a0.ndim() > 2 && b0.ndim() == 2) {
        const std::int64_t K = a0.shape(-1);
        Shape outShape(a0.shape().begin(), a0.shape().end() - 1);
        outShape.push_back(b0.shape(-1));
        return reshape(matmul(reshape(a0, {-1, K}), b0), outShape);
    }
    const bool vectorA = a0.ndim() == 1;
    const bool vectorB = b0.ndim() == 1;
    const array a = vectorA ? expand_dims(a0, 0) : a0;
    const array b = vectorB ? expand_dims(b0, 1) : b0;
    const std::int64_t M = a.shape(-2);
    const std::int64_t K = a.shape(-1);
    const std::int64_t N = b.shape(-1);
    if (b.shape(-2) != K) {
        throw TensorError("matmul: shapes " + shape_string(a0.shape()) + " and " +
                          shape_string(b0.shape()) + " do not chain");
    }
    constexpr std::int64_t limit = std::numeric_limits<int>::max();
    if (M > limit || N > limit || K > limit) {
        throw TensorError("matmul: shapes " + shape_string(a0.shape()) + " and " +
                          shape_string(b0.shape()) + " exceed the BLAS index range");
    }
    Shape batch = broadcast_shapes(batchPart(a.shape()), batchPart(b.shape()));
    Shape outShape = batch;
    outShape.push_back(M);
    outShape.push_back(N);
    Shape aShape = batch, bShape = batch;
    aShape.insert(aShape.end(), {M, K});
    bShape.insert(bShape.end(), {K, N});
    const auto finish = [&](const array& out) {
        array shaped = out;
        if (vectorA)
            shaped = squeeze(shaped, -2);
        if (vectorB)
            shaped = squeeze(shaped, -1);
        return astype(shaped, result);
    };
    const Operand A = prepare(broadcast_to(a, aShape), M, K);
    if (batch.empty() && M > 0 && K > 0) {
        if (const auto out = productWithStoredBfloat16(A, b, M, N, K, outShape))
            return finish(*out);
    }
    const Operand B = prepare(broadcast_to(b, bShape), K, N);
    if (A.ld > limit || B.ld > limit) {
        throw TensorError("matmul: operand strides exceed the BLAS index range");
    }
    array out = array::empty(outShape, float32);
    const std::int64_t batches = shape_size(batch);
    float* po = out.data<float>();
    if (K == 0) {
        std::fill(po, po + out.size(), 0.0f);
    }
    for (std::int64_t i = 0; i < batches && K > 0 && M > 0 && N > 0; ++i) {
        std::int64_t rest = i, offA = 0, offB = 0;
        for (std::size_t d = batch.size(); d-- > 0;) {
            const std::int64_t index = rest % batch[d];
            rest /= batch[d];
            offA += index * A.data.strides()[d];
            offB += index * B.data.strides()[d];
        }
        detail::sgemm(A.transposed, B.transposed, M, N, K, 1.0f, A.data.data<float>() + offA, A.ld,
                      B.data.data<float>() + offB, B.ld, 0.0f, po + i * M * N, N);
    }
    return finish(out);
}

array addmm(const array& c, const array& a, const array& b, float alpha, float beta) {
    return add(multiply(matmul(a, b), array(alpha)), multiply(c, array(beta)));
}

} // namespace vell::tensor
