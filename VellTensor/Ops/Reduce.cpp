#include "VellTensor/Ops/Ops.hpp"

#include "VellTensor/Core/TensorError.hpp"
#include "VellTensor/Core/ThreadPool.hpp"
#include "VellTensor/Ops/Kernels.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace vell::tensor {

namespace {

struct Plan {
    array rows;     // contiguous [outer, inner] data with the reduced axes last
    Shape outShape; // result shape (keepdims applied)
    std::int64_t outer = 1;
    std::int64_t inner = 1;
};

std::vector<int> normalizedAxes(const array& a, const std::vector<int>& axes) {
    std::vector<int> result;
    if (axes.empty()) {
        result.resize(a.ndim());
        std::iota(result.begin(), result.end(), 0);
        return result;
    }
    for (int axis : axes)
        result.push_back(normalize_axis(axis, a.ndim()));
    std::sort(result.begin(), result.end());
    if (std::adjacent_find(result.begin(), result.end()) != result.end()) {
        throw TensorError("An axis is reduced twice");
    }
    return result;
}

Plan plan(const array& a, const std::vector<int>& axes0, bool keepdims, Dtype compute) {
    const std::vector<int> axes = normalizedAxes(a, axes0);
    std::vector<int> order;
    Plan p;
    for (int d = 0; d < static_cast<int>(a.ndim()); ++d) {
        const bool reduced = std::binary_search(axes.begin(), axes.end(), d);
        if (!reduced) {
            order.push_back(d);
            p.outer *= a.shape()[static_cast<std::size_t>(d)];
            p.outShape.push_back(a.shape()[static_cast<std::size_t>(d)]);
        } else if (keepdims) {
            p.outShape.push_back(1);
        }
    }
    for (int d : axes) {
        order.push_back(d);
        p.inner *= a.shape()[static_cast<std::size_t>(d)];
    }
    p.rows = contiguous(astype(transpose(a, order), compute));
    return p;
}

template <typename T, typename Init, typename Step, typename Finish>
array reduceRows(const Plan& p, Dtype resultType, Init init, Step step, Finish finish) {
    array out = array::empty(p.outShape, resultType);
    const T* in = p.rows.data<T>();
    using R = decltype(finish(init(), p.inner));
    std::vector<R> values(static_cast<std::size_t>(p.outer));
    parallel_for(p.outer, std::max<std::int64_t>(1, 16384 / std::max<std::int64_t>(p.inner, 1)),
                 [&](std::int64_t begin, std::int64_t end) {
                     for (std::int64_t r = begin; r < end; ++r) {
                         auto acc = init();
                         const T* row = in + r * p.inner;
                         for (std::int64_t i = 0; i < p.inner; ++i)
                             acc = step(acc, row[i], i);
                         values[static_cast<std::size_t>(r)] = finish(acc, p.inner);
                     }
                 });
    convert(values.data(), dtype_of<R>::value, out.data<std::byte>(), resultType, values.size());
    return out;
}

} // namespace

array sum(const array& a, const std::vector<int>& axes, bool keepdims) {
    if (is_floating_point(a.dtype())) {
        const Plan p = plan(a, axes, keepdims, float32);
        return reduceRows<float>(
            p, a.dtype(), [] { return 0.0; },
            [](double acc, float x, std::int64_t) { return acc + x; },
            [](double acc, std::int64_t) { return static_cast<float>(acc); });
    }
    const Dtype result = a.dtype() == bool_ ? int32 : a.dtype();
    const Plan p = plan(a, axes, keepdims, int64);
    return reduceRows<std::int64_t>(
        p, result, [] { return std::int64_t{0}; },
        [](std::int64_t acc, std::int64_t x, std::int64_t) { return acc + x; },
        [](std::int64_t acc, std::int64_t) { return acc; });
}

array mean(const array& a, const std::vector<int>& axes, bool keepdims) {
    const Plan p = plan(a, axes, keepdims, float32);
    const Dtype result = is_floating_point(a.dtype()) ? a.dtype() : float32;
    return reduceRows<float>(
        p, result, [] { return 0.0; }, [](double acc, float x, std::int64_t) { return acc + x; },
        [](double acc, std::int64_t n) {
            return static_cast<float>(acc / static_cast<double>(n));
        });
}

array var(const array& a, const std::vector<int>& axes, bool keepdims, int ddof) {
    const Plan p = plan(a, axes, keepdims, float32);
    const Dtype result = is_floating_point(a.dtype()) ? a.dtype() : float32;
    struct Moments {
        double count = 0, mean = 0, m2 = 0; // Welford's running moments
    };
    return reduceRows<float>(
        p, result, [] { return Moments{}; },
        [](Moments m, float x, std::int64_t) {
            m.count += 1;
            const double delta = x - m.mean;
            m.mean += delta / m.count;
            m.m2 += delta * (x - m.mean);
            return m;
        },
        [ddof](Moments m, std::int64_t n) {
            const double divisor = static_cast<double>(n - ddof);
            return static_cast<float>(divisor > 0 ? m.m2 / divisor : NAN);
        });
}

namespace {

template <bool Max> array extremum(const array& a, const std::vector<int>& axes, bool keepdims) {
    if (a.size() == 0) {
        throw TensorError(Max ? "max of an empty array" : "min of an empty array");
    }
    if (is_floating_point(a.dtype())) {
        const Plan p = plan(a, axes, keepdims, float32);
        return reduceRows<float>(
            p, a.dtype(),
            [] {
                return Max ? -std::numeric_limits<float>::infinity()
                           : std::numeric_limits<float>::infinity();
            },
            [](float acc, float x, std::int64_t) {
                if (std::isnan(acc) || std::isnan(x))
                    return NAN; // NaN propagates
                return Max ? std::max(acc, x) : std::min(acc, x);
            },
            [](float acc, std::int64_t) { return acc; });
    }
    const Plan p = plan(a, axes, keepdims, int64);
    return reduceRows<std::int64_t>(
        p, a.dtype(),
        [] {
            return Max ? std::numeric_limits<std::int64_t>::min()
                       : std::numeric_limits<std::int64_t>::max();
        },
        [](std::int64_t acc, std::int64_t x, std::int64_t) {
            return Max ? std::max(acc, x) : std::min(acc, x);
        },
        [](std::int64_t acc, std::int64_t) { return acc; });
}

template <bool Max> array argExtremum(const array& a, int axis, bool keepdims) {
    const int ax = normalize_axis(axis, a.ndim());
    if (a.shape()[static_cast<std::size_t>(ax)] == 0) {
        throw TensorError("argmax/argmin of an empty axis");
    }
    const Plan p = plan(a, {ax}, keepdims, float32);
    struct Best {
        float value;
        std::int64_t index;
    };
    const auto step = [](Best best, float x, std::int64_t i) {
        // The first index wins on ties; NaN never wins.
        if (best.index < 0 || (Max ? x > best.value : x < best.value) ||
            (std::isnan(best.value) && !std::isnan(x))) {
            return Best{x, i};
        }
        return best;
    };
    // A few long rows (a decode step's logits over the whole vocabulary) are split into pieces
    // scanned side by side. Taking the pieces' winners in order by the same rule gives the
    // index one scan of the row gives.
    constexpr std::int64_t piece = 16384;
    if (p.inner >= 4 * piece && p.outer < get_num_threads()) {
        const std::int64_t pieces = (p.inner + piece - 1) / piece;
        std::vector<Best> winners(static_cast<std::size_t>(p.outer * pieces));
        const float* in = p.rows.data<float>();
        parallel_for(p.outer * pieces, 1, [&](std::int64_t begin, std::int64_t end) {
            for (std::int64_t task = begin; task < end; ++task) {
                const std::int64_t r = task / pieces, from = (task % pieces) * piece;
                const std::int64_t to = std::min(p.inner, from + piece);
                Best best{NAN, -1};
                for (std::int64_t i = from; i < to; ++i)
                    best = step(best, in[r * p.inner + i], i);
                winners[static_cast<std::size_t>(task)] = best;
            }
        });
        std::vector<std::uint32_t> indices(static_cast<std::size_t>(p.outer));
        for (std::int64_t r = 0; r < p.outer; ++r) {
            Best best{NAN, -1};
            for (std::int64_t k = 0; k < pieces; ++k) {
                const Best& winner = winners[static_cast<std::size_t>(r * pieces + k)];
                best = step(best, winner.value, winner.index);
            }
            indices[static_cast<std::size_t>(r)] = static_cast<std::uint32_t>(best.index);
        }
        array out = array::empty(p.outShape, uint32);
        std::copy(indices.begin(), indices.end(), out.data<std::uint32_t>());
        return out;
    }
    return reduceRows<float>(
        p, uint32,
        [] {
            return Best{NAN, -1};
        },
        step, [](Best best, std::int64_t) { return static_cast<std::uint32_t>(best.index); });
}

} // namespace

array max(const array& a, const std::vector<int>& axes, bool keepdims) {
    return extremum<true>(a, axes, keepdims);
}
array min(const array& a, const std::vector<int>& axes, bool keepdims) {
    return extremum<false>(a, axes, keepdims);
}
array argmax(const array& a, int axis, bool keepdims) {
    return argExtremum<true>(a, axis, keepdims);
}
array argmin(const array& a, int axis, bool keepdims) {
    return argExtremum<false>(a, axis, keepdims);
}
array argmax(const array& a, bool keepdims) {
    array flat = argmax(reshape(a, {-1}), 0, false);
    return keepdims ? reshape(flat, Shape(a.ndim(), 1)) : flat;
}

array sum(const array& a, int axis, bool keepdims) {
    return sum(a, std::vector<int>{axis}, keepdims);
}
array sum(const array& a, bool keepdims) {
    return sum(a, std::vector<int>{}, keepdims);
}
array mean(const array& a, int axis, bool keepdims) {
    return mean(a, std::vector<int>{axis}, keepdims);
}
array mean(const array& a, bool keepdims) {
    return mean(a, std::vector<int>{}, keepdims);
}
array max(const array& a, int axis, bool keepdims) {
    return max(a, std::vector<int>{axis}, keepdims);
}
array max(const array& a, bool keepdims) {
    return max(a, std::vector<int>{}, keepdims);
}
array min(const array& a, int axis, bool keepdims) {
    return min(a, std::vector<int>{axis}, keepdims);
}
array min(const array& a, bool keepdims) {
    return min(a, std::vector<int>{}, keepdims);
}
array var(const array& a, int axis, bool keepdims, int ddof) {
    return var(a, std::vector<int>{axis}, keepdims, ddof);
}

namespace {

// Applies `rowFn(in, out, n)` to every row of `a` along `axis`, in float32.
template <typename RowFn> array alongAxis(const array& a, int axis, RowFn rowFn) {
    const int ax = normalize_axis(axis, a.ndim());
    const int last = static_cast<int>(a.ndim()) - 1;
    const array moved = contiguous(detail::contiguous_f32(ax == last ? a : swapaxes(a, ax, last)));
    const std::int64_t n = moved.shape().back();
    const std::int64_t rows = n == 0 ? 0 : moved.size() / n;
    array out = array::empty(moved.shape(), float32);
    const float* in = moved.data<float>();
    float* po = out.data<float>();
    parallel_for(rows, std::max<std::int64_t>(1, 8192 / std::max<std::int64_t>(n, 1)),
                 [&](std::int64_t begin, std::int64_t end) {
                     for (std::int64_t r = begin; r < end; ++r)
                         rowFn(in + r * n, po + r * n, n);
                 });
    const array back = ax == last ? out : swapaxes(out, ax, last);
    return astype(back, is_floating_point(a.dtype()) ? a.dtype() : float32);
}

} // namespace

namespace {

// Rows of `a` along `axis` (moved last) as contiguous float32, with the way back.
struct Rows {
    array data;
    std::int64_t length = 0;
    std::int64_t count = 0;
    int axis = 0;
    bool moved = false;
    array restore(const array& result) const { return moved ? swapaxes(result, axis, -1) : result; }
};

Rows rowsAlong(const array& a, int axis) {
    Rows rows;
    rows.axis = normalize_axis(axis, a.ndim());
    rows.moved = rows.axis != static_cast<int>(a.ndim()) - 1;
    rows.data = detail::contiguous_f32(rows.moved ? swapaxes(a, rows.axis, -1) : a);
    rows.length = rows.data.shape().back();
    rows.count = rows.length == 0 ? 0 : rows.data.size() / rows.length;
    return rows;
}

// Stable ascending order of each row (NaN last).
std::vector<std::uint32_t> rowOrder(const float* row, std::int64_t n) {
    std::vector<std::uint32_t> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t x, std::uint32_t y) {
        const float a = row[x], b = row[y];
        if (std::isnan(a))
            return false;
        return std::isnan(b) || a < b;
    });
    return order;
}

} // namespace

array cumsum(const array& a, int axis, bool reverse, bool inclusive) {
    const Rows rows = rowsAlong(a, axis);
    array out = array::empty(rows.data.shape(), float32);
    const float* in = rows.data.data<float>();
    float* po = out.data<float>();
    const std::int64_t n = rows.length;
    parallel_for(rows.count, 64, [&](std::int64_t begin, std::int64_t end) {
        for (std::int64_t r = begin; r < end; ++r) {
            double total = 0;
            for (std::int64_t step = 0; step < n; ++step) {
                const std::int64_t i = reverse ? n - 1 - step : step;
                if (inclusive)
                    total += in[r * n + i];
                po[r * n + i] = static_cast<float>(total);
                if (!inclusive)
                    total += in[r * n + i];
            }
        }
    });
    const Dtype result =
        is_floating_point(a.dtype()) ? a.dtype() : (a.dtype() == bool_ ? int32 : a.dtype());
    return astype(rows.restore(out), result);
}

array argsort(const array& a, int axis) {
    const Rows rows = rowsAlong(a, axis);
    array out = array::empty(rows.data.shape(), uint32);
    const float* in = rows.data.data<float>();
    std::uint32_t* po = out.data<std::uint32_t>();
    parallel_for(rows.count, 16, [&](std::int64_t begin, std::int64_t end) {
        for (std::int64_t r = begin; r < end; ++r) {
            const auto order = rowOrder(in + r * rows.length, rows.length);
            std::copy(order.begin(), order.end(), po + r * rows.length);
        }
    });
    return rows.restore(out);
}

array sort(const array& a, int axis) {
    return take_along_axis(a, argsort(a, axis), axis);
}

array topk(const array& a, int k, int axis) {
    const int ax = normalize_axis(axis, a.ndim());
    const std::int64_t n = a.shape()[static_cast<std::size_t>(ax)];
    if (k < 0 || k > n)
        throw TensorError("topk needs 0 <= k <= " + std::to_string(n));
    // Descending and stable: sort the negated values ascending.
    const array order = argsort(negative(astype(a, float32)), ax);
    return take_along_axis(a, slice(order, ax, 0, k), ax);
}

array softmax(const array& a, int axis) {
    return alongAxis(a, axis, [](const float* in, float* out, std::int64_t n) {
        float top = -std::numeric_limits<float>::infinity();
        for (std::int64_t i = 0; i < n; ++i)
            top = std::max(top, in[i]);
        double total = 0;
        for (std::int64_t i = 0; i < n; ++i) {
            out[i] = std::exp(in[i] - top);
            total += out[i];
        }
        const auto inverse = static_cast<float>(1.0 / total);
        for (std::int64_t i = 0; i < n; ++i)
            out[i] *= inverse;
    });
}

array softmax(const array& a, const std::vector<int>& axes) {
    if (axes.size() == 1)
        return softmax(a, axes[0]);
    const array shifted = subtract(astype(a, float32), max(a, axes, true));
    const array e = exp(shifted);
    return astype(divide(e, sum(e, axes, true)),
                  is_floating_point(a.dtype()) ? a.dtype() : float32);
}

array log_softmax(const array& a, int axis) {
    return alongAxis(a, axis, [](const float* in, float* out, std::int64_t n) {
        float top = -std::numeric_limits<float>::infinity();
        for (std::int64_t i = 0; i < n; ++i)
            top = std::max(top, in[i]);
        double total = 0;
        for (std::int64_t i = 0; i < n; ++i)
            total += std::exp(static_cast<double>(in[i] - top));
        const auto lse = static_cast<float>(std::log(total)) + top;
        for (std::int64_t i = 0; i < n; ++i)
            out[i] = in[i] - lse;
    });
}

array logsumexp(const array& a, int axis, bool keepdims) {
    const array top = max(a, axis, true);
    const array finiteTop =
        where(equal(abs(top), array(std::numeric_limits<float>::infinity())), zeros_like(top), top);
    array result = add(log(sum(exp(subtract(a, finiteTop)), axis, true)), finiteTop);
    return keepdims ? result : squeeze(result, axis);
}

} // namespace vell::tensor
