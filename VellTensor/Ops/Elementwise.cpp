#include "VellTensor/Ops/Ops.hpp"

#include "VellTensor/Core/TensorError.hpp"
#include "VellTensor/Ops/Kernels.hpp"

#include <cmath>
#include <cstring>

namespace vell::tensor {

namespace detail {

Strides broadcast_strides(const array& a, const Shape& shape) {
    Strides strides(shape.size(), 0);
    const std::size_t shift = shape.size() - a.ndim();
    for (std::size_t d = 0; d < a.ndim(); ++d) {
        strides[d + shift] = a.shape()[d] == 1 ? 0 : a.strides()[d];
    }
    return strides;
}

array contiguous_f32(const array& a) {
    return contiguous(astype(a, float32));
}

} // namespace detail

namespace {

using detail::broadcast_strides;
using detail::for_each_row;

void rejectComplex(const array& a, const char* op) {
    if (a.dtype() == complex64) {
        throw TensorError(std::string(op) + " does not take complex64 arrays");
    }
}

// out[i] = f(a[i], b[i]) over the broadcast shape, in compute type T, results of type R.
template <typename T, typename R, typename F>
array binaryKernel(const array& a0, const array& b0, F f) {
    const Dtype t = dtype_of<T>::value;
    const array a = astype(a0, t);
    const array b = astype(b0, t);
    const Shape shape = broadcast_shapes(a.shape(), b.shape());
    array out = array::empty(shape, dtype_of<R>::value);
    const T* pa = a.data<T>();
    const T* pb = b.data<T>();
    R* po = out.data<R>();
    const bool flat =
        a.shape() == shape && b.shape() == shape && a.is_contiguous() && b.is_contiguous();
    if (flat) {
        parallel_for(out.size(), 32768, [&](std::int64_t begin, std::int64_t end) {
            for (std::int64_t i = begin; i < end; ++i)
                po[i] = f(pa[i], pb[i]);
        });
        return out;
    }
    const std::array<Strides, 2> strides{broadcast_strides(a, shape), broadcast_strides(b, shape)};
    for_each_row<2>(shape, strides,
                    [&](std::int64_t row, const std::array<std::int64_t, 2>& off, std::int64_t n,
                        const std::array<std::int64_t, 2>& inc) {
                        R* o = po + row * n;
                        const T* x = pa + off[0];
                        const T* y = pb + off[1];
                        for (std::int64_t i = 0; i < n; ++i)
                            o[i] = f(x[i * inc[0]], y[i * inc[1]]);
                    });
    return out;
}

template <typename T, typename R, typename F> array unaryKernel(const array& a0, F f) {
    const array a = astype(a0, dtype_of<T>::value);
    array out = array::empty(a.shape(), dtype_of<R>::value);
    const T* pa = a.data<T>();
    R* po = out.data<R>();
    if (a.is_contiguous()) {
        parallel_for(out.size(), 16384, [&](std::int64_t begin, std::int64_t end) {
            for (std::int64_t i = begin; i < end; ++i)
                po[i] = f(pa[i]);
        });
        return out;
    }
    const std::array<Strides, 1> strides{a.strides()};
    for_each_row<1>(a.shape(), strides,
                    [&](std::int64_t row, const std::array<std::int64_t, 1>& off, std::int64_t n,
                        const std::array<std::int64_t, 1>& inc) {
                        for (std::int64_t i = 0; i < n; ++i)
                            po[row * n + i] = f(pa[off[0] + i * inc[0]]);
                    });
    return out;
}

// Arithmetic: float32 for floating results, int64 for integer ones, stored as the promoted type.
template <typename FF, typename FI>
array arithmetic(const array& a, const array& b, FF ff, FI fi, const char* op) {
    rejectComplex(a, op);
    rejectComplex(b, op);
    const Dtype result = promote_types(a.dtype(), b.dtype());
    if (is_floating_point(result)) {
        return astype(binaryKernel<float, float>(a, b, ff), result);
    }
    return astype(binaryKernel<std::int64_t, std::int64_t>(a, b, fi), result);
}

template <typename FF, typename FI>
array comparison(const array& a, const array& b, FF ff, FI fi, const char* op) {
    rejectComplex(a, op);
    rejectComplex(b, op);
    const Dtype common = promote_types(a.dtype(), b.dtype());
    if (is_floating_point(common)) {
        return binaryKernel<float, bool>(a, b, ff);
    }
    return binaryKernel<std::int64_t, bool>(a, b, fi);
}

// Transcendental functions: a floating input keeps its dtype, integers become float32.
template <typename F> array floating(const array& a, F f, const char* op) {
    rejectComplex(a, op);
    const Dtype result = is_floating_point(a.dtype()) ? a.dtype() : float32;
    return astype(unaryKernel<float, float>(a, f), result);
}

template <typename FF, typename FI>
array signedUnary(const array& a, FF ff, FI fi, const char* op) {
    rejectComplex(a, op);
    if (is_floating_point(a.dtype())) {
        return astype(unaryKernel<float, float>(a, ff), a.dtype());
    }
    return astype(unaryKernel<std::int64_t, std::int64_t>(a, fi), a.dtype());
}

std::int64_t integerPower(std::int64_t base, std::int64_t exponent) {
    if (exponent < 0) {
        return base == 1 ? 1 : (base == -1 ? (exponent % 2 ? -1 : 1) : 0);
    }
    std::int64_t result = 1;
    while (exponent > 0) {
        if (exponent & 1)
            result *= base;
        base *= base;
        exponent >>= 1;
    }
    return result;
}

// A scalar that takes the array's floating dtype, so that it does not widen the array.
array weakScalar(const array& a, float value) {
    const Dtype dtype = is_floating_point(a.dtype()) ? a.dtype() : float32;
    return array({value}, Shape{}, dtype);
}

} // namespace

Shape broadcast_shapes(const Shape& a, const Shape& b) {
    const std::size_t n = std::max(a.size(), b.size());
    Shape out(n, 1);
    for (std::size_t i = 0; i < n; ++i) {
        const std::int64_t x = i < n - a.size() ? 1 : a[i - (n - a.size())];
        const std::int64_t y = i < n - b.size() ? 1 : b[i - (n - b.size())];
        if (x != y && x != 1 && y != 1) {
            throw TensorError("Shapes " + shape_string(a) + " and " + shape_string(b) +
                              " cannot be broadcast");
        }
        out[i] = x == 1 ? y : x;
    }
    return out;
}

array zeros(const Shape& shape, Dtype dtype) {
    return full(shape, 0.0f, dtype);
}
array ones(const Shape& shape, Dtype dtype) {
    return full(shape, 1.0f, dtype);
}
array zeros_like(const array& a) {
    return zeros(a.shape(), a.dtype());
}
array ones_like(const array& a) {
    return ones(a.shape(), a.dtype());
}

array full(const Shape& shape, float value, Dtype dtype) {
    array out = array::empty(shape, dtype);
    const array one({value}, Shape{}, dtype);
    auto fill = [&](auto word) {
        using W = decltype(word);
        std::memcpy(&word, one.data<std::byte>(), sizeof(W));
        W* target = out.data<W>();
        parallel_for(out.size(), 1 << 16, [&](std::int64_t begin, std::int64_t end) {
            std::fill(target + begin, target + end, word);
        });
    };
    switch (size_of(dtype)) {
    case 1:
        fill(std::uint8_t{});
        break;
    case 2:
        fill(std::uint16_t{});
        break;
    case 4:
        fill(std::uint32_t{});
        break;
    default:
        fill(std::uint64_t{});
        break;
    }
    return out;
}

array arange(double start, double stop, double step, Dtype dtype) {
    if (step == 0.0 || !std::isfinite(start) || !std::isfinite(stop) || !std::isfinite(step)) {
        throw TensorError("arange needs finite bounds and a non-zero step");
    }
    const double count = std::ceil((stop - start) / step);
    const auto n = static_cast<std::int64_t>(std::max(0.0, count));
    std::vector<double> values(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i)
        values[static_cast<std::size_t>(i)] = start + static_cast<double>(i) * step;
    array out = array::empty({n}, dtype);
    for (std::int64_t i = 0; i < n; ++i) {
        if (dtype == int32 || dtype == int64 || dtype == uint32) {
            const auto v = static_cast<std::int64_t>(values[static_cast<std::size_t>(i)]);
            convert(&v, int64,
                    out.data<std::byte>() + i * static_cast<std::int64_t>(out.itemsize()), dtype,
                    1);
        } else {
            const auto v = static_cast<float>(values[static_cast<std::size_t>(i)]);
            convert(&v, float32,
                    out.data<std::byte>() + i * static_cast<std::int64_t>(out.itemsize()), dtype,
                    1);
        }
    }
    return out;
}

array arange(int stop) {
    return arange(0.0, stop, 1.0, int32);
}
array arange(int start, int stop, int step) {
    return arange(start, stop, step, int32);
}
array arange(float start, float stop, float step) {
    return arange(start, stop, step, float32);
}

array add(const array& a, const array& b) {
    return arithmetic(
        a, b, [](float x, float y) { return x + y; },
        [](std::int64_t x, std::int64_t y) { return x + y; }, "add");
}
array subtract(const array& a, const array& b) {
    return arithmetic(
        a, b, [](float x, float y) { return x - y; },
        [](std::int64_t x, std::int64_t y) { return x - y; }, "subtract");
}
array multiply(const array& a, const array& b) {
    return arithmetic(
        a, b, [](float x, float y) { return x * y; },
        [](std::int64_t x, std::int64_t y) { return x * y; }, "multiply");
}
array divide(const array& a, const array& b) {
    rejectComplex(a, "divide");
    rejectComplex(b, "divide");
    Dtype result = promote_types(a.dtype(), b.dtype());
    if (!is_floating_point(result))
        result = float32;
    return astype(binaryKernel<float, float>(a, b, [](float x, float y) { return x / y; }), result);
}
array maximum(const array& a, const array& b) {
    return arithmetic(
        a, b, [](float x, float y) { return (std::isnan(x) || x > y) ? x : y; },
        [](std::int64_t x, std::int64_t y) { return std::max(x, y); }, "maximum");
}
array minimum(const array& a, const array& b) {
    return arithmetic(
        a, b, [](float x, float y) { return (std::isnan(x) || x < y) ? x : y; },
        [](std::int64_t x, std::int64_t y) { return std::min(x, y); }, "minimum");
}
array power(const array& a, const array& b) {
    return arithmetic(
        a, b, [](float x, float y) { return std::pow(x, y); }, integerPower, "power");
}
array equal(const array& a, const array& b) {
    return comparison(
        a, b, [](float x, float y) { return x == y; },
        [](std::int64_t x, std::int64_t y) { return x == y; }, "equal");
}
array not_equal(const array& a, const array& b) {
    return comparison(
        a, b, [](float x, float y) { return x != y; },
        [](std::int64_t x, std::int64_t y) { return x != y; }, "not_equal");
}
array less(const array& a, const array& b) {
    return comparison(
        a, b, [](float x, float y) { return x < y; },
        [](std::int64_t x, std::int64_t y) { return x < y; }, "less");
}
array less_equal(const array& a, const array& b) {
    return comparison(
        a, b, [](float x, float y) { return x <= y; },
        [](std::int64_t x, std::int64_t y) { return x <= y; }, "less_equal");
}
array greater(const array& a, const array& b) {
    return less(b, a);
}
array greater_equal(const array& a, const array& b) {
    return less_equal(b, a);
}
array logical_and(const array& a, const array& b) {
    return binaryKernel<bool, bool>(astype(a, bool_), astype(b, bool_),
                                    [](bool x, bool y) { return x && y; });
}
array logical_or(const array& a, const array& b) {
    return binaryKernel<bool, bool>(astype(a, bool_), astype(b, bool_),
                                    [](bool x, bool y) { return x || y; });
}
array logical_not(const array& a) {
    return unaryKernel<bool, bool>(astype(a, bool_), [](bool x) { return !x; });
}

array where(const array& condition, const array& x, const array& y) {
    rejectComplex(x, "where");
    rejectComplex(y, "where");
    const Dtype result = promote_types(x.dtype(), y.dtype());
    const Shape shape = broadcast_shapes(condition.shape(), broadcast_shapes(x.shape(), y.shape()));
    const array c = astype(condition, bool_);
    auto run = [&](auto tag) {
        using T = decltype(tag);
        const array xs = astype(x, dtype_of<T>::value);
        const array ys = astype(y, dtype_of<T>::value);
        array out = array::empty(shape, dtype_of<T>::value);
        const bool* pc = c.data<bool>();
        const T* px = xs.data<T>();
        const T* py = ys.data<T>();
        T* po = out.data<T>();
        const std::array<Strides, 3> strides{broadcast_strides(c, shape),
                                             broadcast_strides(xs, shape),
                                             broadcast_strides(ys, shape)};
        for_each_row<3>(shape, strides,
                        [&](std::int64_t row, const std::array<std::int64_t, 3>& off,
                            std::int64_t n, const std::array<std::int64_t, 3>& inc) {
                            for (std::int64_t i = 0; i < n; ++i) {
                                po[row * n + i] = pc[off[0] + i * inc[0]] ? px[off[1] + i * inc[1]]
                                                                          : py[off[2] + i * inc[2]];
                            }
                        });
        return astype(out, result);
    };
    return is_floating_point(result) ? run(float{}) : run(std::int64_t{});
}

array negative(const array& a) {
    return signedUnary(
        a, [](float x) { return -x; }, [](std::int64_t x) { return -x; }, "negative");
}
array abs(const array& a) {
    if (a.dtype() == complex64) {
        return unaryKernel<complex64_t, float>(
            a, [](complex64_t z) { return std::hypot(z.re, z.im); });
    }
    return signedUnary(
        a, [](float x) { return std::fabs(x); }, [](std::int64_t x) { return x < 0 ? -x : x; },
        "abs");
}
array square(const array& a) {
    return signedUnary(
        a, [](float x) { return x * x; }, [](std::int64_t x) { return x * x; }, "square");
}
array exp(const array& a) {
    return floating(
        a, [](float x) { return std::exp(x); }, "exp");
}
array log(const array& a) {
    return floating(
        a, [](float x) { return std::log(x); }, "log");
}
array log10(const array& a) {
    return floating(
        a, [](float x) { return std::log10(x); }, "log10");
}
array sqrt(const array& a) {
    return floating(
        a, [](float x) { return std::sqrt(x); }, "sqrt");
}
array rsqrt(const array& a) {
    return floating(
        a, [](float x) { return 1.0f / std::sqrt(x); }, "rsqrt");
}
array sin(const array& a) {
    return floating(
        a, [](float x) { return std::sin(x); }, "sin");
}
array cos(const array& a) {
    return floating(
        a, [](float x) { return std::cos(x); }, "cos");
}
array tanh(const array& a) {
    return floating(
        a, [](float x) { return std::tanh(x); }, "tanh");
}
array erf(const array& a) {
    return floating(
        a, [](float x) { return std::erf(x); }, "erf");
}
array sigmoid(const array& a) {
    return floating(
        a, [](float x) { return 1.0f / (1.0f + std::exp(-x)); }, "sigmoid");
}
array floor(const array& a) {
    return signedUnary(
        a, [](float x) { return std::floor(x); }, [](std::int64_t x) { return x; }, "floor");
}
array round(const array& a) {
    return signedUnary(
        a, [](float x) { return std::nearbyint(x); }, [](std::int64_t x) { return x; }, "round");
}
array clip(const array& a, std::optional<float> low, std::optional<float> high) {
    array out = a;
    if (low)
        out = maximum(out, weakScalar(a, *low));
    if (high)
        out = minimum(out, weakScalar(a, *high));
    return out;
}
array real(const array& a) {
    if (a.dtype() != complex64)
        return a;
    return unaryKernel<complex64_t, float>(a, [](complex64_t z) { return z.re; });
}
array imag(const array& a) {
    if (a.dtype() != complex64)
        return zeros_like(a);
    return unaryKernel<complex64_t, float>(a, [](complex64_t z) { return z.im; });
}

array operator+(const array& a, const array& b) {
    return add(a, b);
}
array operator-(const array& a, const array& b) {
    return subtract(a, b);
}
array operator*(const array& a, const array& b) {
    return multiply(a, b);
}
array operator/(const array& a, const array& b) {
    return divide(a, b);
}
array operator-(const array& a) {
    return negative(a);
}
array operator+(const array& a, float b) {
    return add(a, weakScalar(a, b));
}
array operator-(const array& a, float b) {
    return subtract(a, weakScalar(a, b));
}
array operator*(const array& a, float b) {
    return multiply(a, weakScalar(a, b));
}
array operator/(const array& a, float b) {
    return divide(a, weakScalar(a, b));
}
array operator+(float a, const array& b) {
    return add(weakScalar(b, a), b);
}
array operator-(float a, const array& b) {
    return subtract(weakScalar(b, a), b);
}
array operator*(float a, const array& b) {
    return multiply(weakScalar(b, a), b);
}
array operator/(float a, const array& b) {
    return divide(weakScalar(b, a), b);
}

} // namespace vell::tensor
