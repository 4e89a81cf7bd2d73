#include "VellTensor/Ops/Ops.hpp"

#include "VellTensor/Core/TensorError.hpp"
#include "VellTensor/Ops/Gemm.hpp"
#include "VellTensor/Ops/Kernels.hpp"

#include <cstring>

namespace vell::tensor {

namespace {

struct Geometry {
    std::int64_t N, H, W, C, O, kh, kw, Cg, OH, OW;
    int sh, sw, ph, pw, dh, dw, groups;
};

std::int64_t outputExtent(std::int64_t in, int kernel, int stride, int padding, int dilation) {
    const std::int64_t span = static_cast<std::int64_t>(dilation) * (kernel - 1) + 1;
    const std::int64_t padded = in + 2 * static_cast<std::int64_t>(padding);
    return padded < span ? 0 : (padded - span) / stride + 1;
}

// Depthwise (one input channel per group, one output per channel): a direct loop that reads
// channels contiguously.
void depthwise(const Geometry& g, const float* in, const float* weight, float* out) {
    // weight [C, kh, kw, 1] -> [kh, kw, C] so that the channel loop is contiguous.
    std::vector<float> taps(static_cast<std::size_t>(g.kh * g.kw * g.C));
    for (std::int64_t c = 0; c < g.C; ++c)
        for (std::int64_t k = 0; k < g.kh * g.kw; ++k)
            taps[static_cast<std::size_t>(k * g.C + c)] = weight[c * g.kh * g.kw + k];
    // Output positions in parallel: a one-row (1-D) input still spreads over every thread.
    parallel_for(g.N * g.OH * g.OW, 16, [&](std::int64_t begin, std::int64_t end) {
        for (std::int64_t p = begin; p < end; ++p) {
            const std::int64_t n = p / (g.OH * g.OW), oy = p / g.OW % g.OH, ox = p % g.OW;
            float* o = out + p * g.C;
            std::fill(o, o + g.C, 0.0f);
            for (std::int64_t ky = 0; ky < g.kh; ++ky) {
                const std::int64_t iy = oy * g.sh - g.ph + ky * g.dh;
                if (iy < 0 || iy >= g.H)
                    continue;
                for (std::int64_t kx = 0; kx < g.kw; ++kx) {
                    const std::int64_t ix = ox * g.sw - g.pw + kx * g.dw;
                    if (ix < 0 || ix >= g.W)
                        continue;
                    const float* x = in + ((n * g.H + iy) * g.W + ix) * g.C;
                    const float* t = taps.data() + (ky * g.kw + kx) * g.C;
                    for (std::int64_t c = 0; c < g.C; ++c)
                        o[c] += x[c] * t[c];
                }
            }
        }
    });
}

// Any grouping: unfold blocks of output positions (im2col) and multiply with sgemm, so the
// unfolded buffer stays bounded whatever the input size.
void unfolded(const Geometry& g, const float* in, const float* weight, float* out) {
    const std::int64_t patch = g.kh * g.kw * g.Cg;
    const std::int64_t positions = g.N * g.OH * g.OW;
    const std::int64_t Og = g.O / g.groups;
    const std::int64_t block =
        std::max<std::int64_t>(64, (std::int64_t(1) << 22) / std::max<std::int64_t>(patch, 1));
    std::vector<float> columns(static_cast<std::size_t>(std::min(block, positions) * patch));
    for (std::int64_t group = 0; group < g.groups; ++group) {
        for (std::int64_t first = 0; first < positions; first += block) {
            const std::int64_t rows = std::min(block, positions - first);
            parallel_for(rows, 16, [&](std::int64_t begin, std::int64_t end) {
                for (std::int64_t r = begin; r < end; ++r) {
                    const std::int64_t p = first + r;
                    const std::int64_t n = p / (g.OH * g.OW);
                    const std::int64_t oy = p / g.OW % g.OH;
                    const std::int64_t ox = p % g.OW;
                    float* col = columns.data() + r * patch;
                    for (std::int64_t ky = 0; ky < g.kh; ++ky) {
                        const std::int64_t iy = oy * g.sh - g.ph + ky * g.dh;
                        for (std::int64_t kx = 0; kx < g.kw; ++kx) {
                            const std::int64_t ix = ox * g.sw - g.pw + kx * g.dw;
                            float* target = col + (ky * g.kw + kx) * g.Cg;
                            if (iy < 0 || iy >= g.H || ix < 0 || ix >= g.W) {
                                std::fill(target, target + g.Cg, 0.0f);
                            } else {
                                std::memcpy(target,
                                            in + ((n * g.H + iy) * g.W + ix) * g.C + group * g.Cg,
                                            static_cast<std::size_t>(g.Cg) * sizeof(float));
                            }
                        }
                    }
                }
            });
            detail::sgemm(false, true, rows, Og, patch, 1.0f, columns.data(), patch,
                          weight + group * Og * patch, patch, 0.0f, out + first * g.O + group * Og,
                          g.O);
        }
    }
}

} // namespace

array conv2d(const array& input, const array& weight, std::pair<int, int> stride,
             std::pair<int, int> padding, std::pair<int, int> dilation, int groups) {
    if (input.ndim() != 4 || weight.ndim() != 4) {
        throw TensorError("conv2d needs input [N, H, W, C] and weight [O, kh, kw, C / groups]");
    }
    if (stride.first < 1 || stride.second < 1 || dilation.first < 1 || dilation.second < 1 ||
        padding.first < 0 || padding.second < 0 || groups < 1) {
        throw TensorError(
            "conv2d needs positive strides, dilations and groups and non-negative padding");
    }
    Geometry g{};
    g.N = input.shape(0);
    g.H = input.shape(1);
    g.W = input.shape(2);
    g.C = input.shape(3);
    g.O = weight.shape(0);
    g.kh = weight.shape(1);
    g.kw = weight.shape(2);
    g.Cg = weight.shape(3);
    g.sh = stride.first;
    g.sw = stride.second;
    g.ph = padding.first;
    g.pw = padding.second;
    g.dh = dilation.first;
    g.dw = dilation.second;
    g.groups = groups;
    if (g.C != g.Cg * groups || g.O % groups != 0) {
        throw TensorError("conv2d: input channels " + std::to_string(g.C) + " and weight " +
                          shape_string(weight.shape()) + " do not fit " + std::to_string(groups) +
                          " groups");
    }
    g.OH = outputExtent(g.H, static_cast<int>(g.kh), g.sh, g.ph, g.dh);
    g.OW = outputExtent(g.W, static_cast<int>(g.kw), g.sw, g.pw, g.dw);
    Dtype result = promote_types(input.dtype(), weight.dtype());
    if (!is_floating_point(result))
        result = float32;
    const array x = detail::contiguous_f32(input);
    const array w = detail::contiguous_f32(weight);
    // Every kernel below writes each output element; only an empty channel sum needs zeros.
    array out =
        g.Cg > 0 ? array::empty({g.N, g.OH, g.OW, g.O}, float32) : zeros({g.N, g.OH, g.OW, g.O});
    if (out.size() > 0 && g.Cg > 0) {
        if (g.Cg == 1 && g.O == g.C && groups == g.C) {
            depthwise(g, x.data<float>(), w.data<float>(), out.data<float>());
        } else if (g.kh == 1 && g.kw == 1 && g.sh == 1 && g.sw == 1 && g.ph == 0 && g.pw == 0 &&
                   groups == 1) {
            detail::sgemm(false, true, g.N * g.H * g.W, g.O, g.C, 1.0f, x.data<float>(), g.C,
                          w.data<float>(), g.C, 0.0f, out.data<float>(), g.O);
        } else {
            unfolded(g, x.data<float>(), w.data<float>(), out.data<float>());
        }
    }
    return astype(out, result);
}

array conv1d(const array& input, const array& weight, int stride, int padding, int dilation,
             int groups) {
    if (input.ndim() != 3 || weight.ndim() != 3) {
        throw TensorError("conv1d needs input [N, L, C] and weight [O, K, C / groups]");
    }
    const array out = conv2d(expand_dims(input, 1), expand_dims(weight, 1), {1, stride},
                             {0, padding}, {1, dilation}, groups);
    return squeeze(out, 1);
}

array conv_transpose1d(const array& input, const array& weight, int stride, int padding,
                       int dilation, int output_padding) {
    if (input.ndim() != 3 || weight.ndim() != 3) {
        throw TensorError("conv_transpose1d needs input [N, L, C] and weight [O, K, C]");
    }
    if (stride < 1 || dilation < 1 || padding < 0 || output_padding < 0) {
        throw TensorError(
            "conv_transpose1d needs positive stride and dilation and non-negative paddings");
    }
    const std::int64_t N = input.shape(0), L = input.shape(1), C = input.shape(2);
    const std::int64_t O = weight.shape(0), K = weight.shape(1);
    if (weight.shape(2) != C) {
        throw TensorError("conv_transpose1d: weight " + shape_string(weight.shape()) +
                          " does not take " + std::to_string(C) + " input channels");
    }
    const std::int64_t length = (L - 1) * stride - 2 * static_cast<std::int64_t>(padding) +
                                static_cast<std::int64_t>(dilation) * (K - 1) + 1 + output_padding;
    Dtype result = promote_types(input.dtype(), weight.dtype());
    if (!is_floating_point(result))
        result = float32;
    array out = zeros({N, std::max<std::int64_t>(length, 0), O}, float32);
    if (out.size() == 0 || L == 0 || C == 0)
        return astype(out, result);
    const array x = detail::contiguous_f32(input);
    const array w = detail::contiguous_f32(weight);
    // Per tap k: contributions X · W_kᵀ ([N·L, O]) scattered to their output positions.
    std::vector<float> tap(static_cast<std::size_t>(N * L * O));
    float* po = out.data<float>();
    for (std::int64_t k = 0; k < K; ++k) {
        detail::sgemm(false, true, N * L, O, C, 1.0f, x.data<float>(), C, w.data<float>() + k * C,
                      K * C, 0.0f, tap.data(), O);
        parallel_for(N, 1, [&](std::int64_t begin, std::int64_t end) {
            for (std::int64_t n = begin; n < end; ++n) {
                for (std::int64_t l = 0; l < L; ++l) {
                    const std::int64_t p = l * stride - padding + k * dilation;
                    if (p < 0 || p >= length)
                        continue;
                    float* o = po + (n * length + p) * O;
                    const float* t = tap.data() + (n * L + l) * O;
                    for (std::int64_t c = 0; c < O; ++c)
                        o[c] += t[c];
                }
            }
        });
    }
    return astype(out, result);
}

} // namespace vell::tensor
