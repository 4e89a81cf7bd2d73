#include "VellTensor/Ops/Ops.hpp"

#include "VellTensor/Core/TensorError.hpp"
#include "VellTensor/Ops/Kernels.hpp"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace vell::tensor {

namespace {

array withGeometry(const array& a, Shape shape, Strides strides, std::int64_t offset) {
    return array::view(a.buffer(), std::move(shape), std::move(strides), offset, a.dtype());
}

// Copies `source` (any strides) into the region of contiguous `target` that starts at
// element `offset` and has `targetStrides`.
void copyInto(const array& source, array& target, const Strides& targetStrides,
              std::int64_t offset) {
    const array src = source.dtype() == target.dtype() ? source : astype(source, target.dtype());
    const std::size_t item = target.itemsize();
    auto* out = target.data<std::byte>();
    const auto* in = src.data<std::byte>();
    const std::array<Strides, 2> strides{src.strides(), targetStrides};
    detail::for_each_row<2>(
        src.shape(), strides,
        [&](std::int64_t, const std::array<std::int64_t, 2>& off, std::int64_t n,
            const std::array<std::int64_t, 2>& inc) {
            if (inc[0] == 1 && inc[1] == 1) {
                std::memcpy(out + (offset + off[1]) * static_cast<std::int64_t>(item),
                            in + off[0] * static_cast<std::int64_t>(item),
                            static_cast<std::size_t>(n) * item);
                return;
            }
            for (std::int64_t i = 0; i < n; ++i) {
                std::memcpy(out + (offset + off[1] + i * inc[1]) * static_cast<std::int64_t>(item),
                            in + (off[0] + i * inc[0]) * static_cast<std::int64_t>(item), item);
            }
        });
}

// Inputs already contiguous in the result's type: each one is a run of whole blocks after the
// joined axis, copied block by block. A decode step extends every layer's key/value cache this
// way, one block per head.
bool concatenateContiguous(const std::vector<array>& arrays, int axis, array& out) {
    for (const array& a : arrays) {
        if (a.dtype() != out.dtype() || !a.is_contiguous())
            return false;
    }
    std::int64_t outer = 1, inner = 1;
    for (int d = 0; d < axis; ++d)
        outer *= out.shape()[static_cast<std::size_t>(d)];
    for (std::size_t d = static_cast<std::size_t>(axis) + 1; d < out.ndim(); ++d)
        inner *= out.shape()[d];
    const auto item = static_cast<std::int64_t>(out.itemsize());
    const std::int64_t outRow = out.shape()[static_cast<std::size_t>(axis)] * inner * item;
    std::vector<std::pair<const std::byte*, std::int64_t>> parts; // data, bytes per outer index
    std::int64_t total = 0;
    for (const array& a : arrays) {
        parts.emplace_back(a.data<std::byte>(),
                           a.shape()[static_cast<std::size_t>(axis)] * inner * item);
        total += parts.back().second;
    }
    auto* target = out.data<std::byte>();
    parallel_for(
        outer,
        std::max<std::int64_t>(1, (std::int64_t(1) << 16) / std::max<std::int64_t>(total, 1)),
        [&](std::int64_t begin, std::int64_t end) {
            for (std::int64_t o = begin; o < end; ++o) {
                std::byte* row = target + o * outRow;
                for (const auto& [data, bytes] : parts) {
                    if (bytes > 0)
                        std::memcpy(row, data + o * bytes, static_cast<std::size_t>(bytes));
                    row += bytes;
                }
            }
        });
    return true;
}

} // namespace

array reshape(const array& a, Shape shape) {
    std::int64_t known = 1;
    int inferred = -1;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (shape[i] == -1) {
            if (inferred >= 0)
                throw TensorError("reshape can infer only one extent");
            inferred = static_cast<int>(i);
        } else {
            if (shape[i] < 0)
                throw TensorError("Negative extent in shape " + shape_string(shape));
            known *= shape[i];
        }
    }
    if (inferred >= 0) {
        if (known == 0 || a.size() % known != 0) {
            throw TensorError("Cannot reshape " + shape_string(a.shape()) + " to " +
                              shape_string(shape));
        }
        shape[static_cast<std::size_t>(inferred)] = a.size() / known;
    }
    if (shape_size(shape) != a.size()) {
        throw TensorError("Cannot reshape " + shape_string(a.shape()) + " to " +
                          shape_string(shape));
    }
    const array source = contiguous(a);
    return withGeometry(source, shape, row_major_strides(shape), source.offset());
}

array flatten(const array& a, int startAxis, int endAxis) {
    if (a.ndim() == 0)
        return reshape(a, {1});
    const int start = normalize_axis(startAxis, a.ndim());
    const int end = normalize_axis(endAxis, a.ndim());
    Shape shape;
    for (int d = 0; d < start; ++d)
        shape.push_back(a.shape()[static_cast<std::size_t>(d)]);
    std::int64_t merged = 1;
    for (int d = start; d <= end; ++d)
        merged *= a.shape()[static_cast<std::size_t>(d)];
    shape.push_back(merged);
    for (int d = end + 1; d < static_cast<int>(a.ndim()); ++d)
        shape.push_back(a.shape()[static_cast<std::size_t>(d)]);
    return reshape(a, shape);
}

array transpose(const array& a, const std::vector<int>& axes) {
    if (axes.size() != a.ndim()) {
        throw TensorError("transpose needs one axis per dimension");
    }
    Shape shape;
    Strides strides;
    std::vector<bool> seen(a.ndim(), false);
    for (int axis : axes) {
        const int d = normalize_axis(axis, a.ndim());
        if (seen[static_cast<std::size_t>(d)])
            throw TensorError("transpose repeats an axis");
        seen[static_cast<std::size_t>(d)] = true;
        shape.push_back(a.shape()[static_cast<std::size_t>(d)]);
        strides.push_back(a.strides()[static_cast<std::size_t>(d)]);
    }
    return withGeometry(a, shape, strides, a.offset());
}

array transpose(const array& a) {
    std::vector<int> axes(a.ndim());
    std::iota(axes.rbegin(), axes.rend(), 0);
    return transpose(a, axes);
}

array swapaxes(const array& a, int axis1, int axis2) {
    std::vector<int> axes(a.ndim());
    std::iota(axes.begin(), axes.end(), 0);
    std::swap(axes[static_cast<std::size_t>(normalize_axis(axis1, a.ndim()))],
              axes[static_cast<std::size_t>(normalize_axis(axis2, a.ndim()))]);
    return transpose(a, axes);
}

array moveaxis(const array& a, int source, int destination) {
    const int s = normalize_axis(source, a.ndim());
    const int d = normalize_axis(destination, a.ndim());
    std::vector<int> axes;
    for (int i = 0; i < static_cast<int>(a.ndim()); ++i)
        if (i != s)
            axes.push_back(i);
    axes.insert(axes.begin() + d, s);
    return transpose(a, axes);
}

array expand_dims(const array& a, int axis) {
    return expand_dims(a, std::vector<int>{axis});
}

array expand_dims(const array& a, const std::vector<int>& axes) {
    const std::size_t nd = a.ndim() + axes.size();
    std::vector<bool> inserted(nd, false);
    for (int axis : axes) {
        const int d = normalize_axis(axis, nd);
        if (inserted[static_cast<std::size_t>(d)])
            throw TensorError("expand_dims repeats an axis");
        inserted[static_cast<std::size_t>(d)] = true;
    }
    Shape shape;
    Strides strides;
    std::size_t source = 0;
    for (std::size_t d = 0; d < nd; ++d) {
        if (inserted[d]) {
            shape.push_back(1);
            strides.push_back(0);
        } else {
            shape.push_back(a.shape()[source]);
            strides.push_back(a.strides()[source]);
            ++source;
        }
    }
    return withGeometry(a, shape, strides, a.offset());
}

array squeeze(const array& a, const std::vector<int>& axes) {
    std::vector<bool> drop(a.ndim(), false);
    for (int axis : axes) {
        const int d = normalize_axis(axis, a.ndim());
        if (a.shape()[static_cast<std::size_t>(d)] != 1) {
            throw TensorError("Cannot squeeze axis " + std::to_string(axis) + " of extent " +
                              std::to_string(a.shape()[static_cast<std::size_t>(d)]));
        }
        drop[static_cast<std::size_t>(d)] = true;
    }
    Shape shape;
    Strides strides;
    for (std::size_t d = 0; d < a.ndim(); ++d) {
        if (!drop[d]) {
            shape.push_back(a.shape()[d]);
            strides.push_back(a.strides()[d]);
        }
    }
    return withGeometry(a, shape, strides, a.offset());
}

array squeeze(const array& a, int axis) {
    return squeeze(a, std::vector<int>{axis});
}

array squeeze(const array& a) {
    std::vector<int> axes;
    for (std::size_t d = 0; d < a.ndim(); ++d)
        if (a.shape()[d] == 1)
            axes.push_back(static_cast<int>(d));
    return squeeze(a, axes);
}

array broadcast_to(const array& a, const Shape& shape) {
    if (broadcast_shapes(a.shape(), shape) != shape) {
        throw TensorError("Cannot broadcast " + shape_string(a.shape()) + " to " +
                          shape_string(shape));
    }
    return withGeometry(a, shape, detail::broadcast_strides(a, shape), a.offset());
}

array slice(const array& a, const Shape& start, const Shape& stop, const Shape& step0) {
    const std::size_t nd = a.ndim();
    if (start.size() != nd || stop.size() != nd || (!step0.empty() && step0.size() != nd)) {
        throw TensorError("slice needs one start, stop and step per dimension");
    }
    Shape shape(nd);
    Strides strides(nd);
    std::int64_t offset = a.offset();
    for (std::size_t d = 0; d < nd; ++d) {
        const std::int64_t n = a.shape()[d];
        const std::int64_t step = step0.empty() ? 1 : step0[d];
        if (step == 0)
            throw TensorError("slice step cannot be 0");
        auto clampIndex = [&](std::int64_t i, std::int64_t lo, std::int64_t hi) {
            if (i < 0)
                i += n;
            return std::clamp(i, lo, hi);
        };
        std::int64_t b, e, count;
        if (step > 0) {
            b = clampIndex(start[d], 0, n);
            e = clampIndex(stop[d], 0, n);
            count = e > b ? (e - b + step - 1) / step : 0;
        } else {
            b = clampIndex(start[d], -1, n - 1);
            e = clampIndex(stop[d], -1, n - 1);
            count = b > e ? (b - e + (-step) - 1) / (-step) : 0;
        }
        shape[d] = count;
        strides[d] = a.strides()[d] * step;
        if (count > 0)
            offset += b * a.strides()[d];
    }
    if (shape_size(shape) == 0)
        return array::empty(shape, a.dtype());
    return withGeometry(a, shape, strides, offset);
}

array slice(const array& a, int axis, std::int64_t start, std::int64_t stop, std::int64_t step) {
    const int d = normalize_axis(axis, a.ndim());
    Shape starts(a.ndim(), 0);
    Shape stops = a.shape();
    Shape steps(a.ndim(), 1);
    starts[static_cast<std::size_t>(d)] = start;
    stops[static_cast<std::size_t>(d)] = stop;
    steps[static_cast<std::size_t>(d)] = step;
    return slice(a, starts, stops, steps);
}

array concatenate(const std::vector<array>& arrays, int axis) {
    if (arrays.empty())
        throw TensorError("concatenate needs at least one array");
    const int ax = normalize_axis(axis, arrays[0].ndim());
    Shape shape = arrays[0].shape();
    Dtype dtype = arrays[0].dtype();
    shape[static_cast<std::size_t>(ax)] = 0;
    for (const array& a : arrays) {
        if (a.ndim() != shape.size())
            throw TensorError("concatenate needs arrays of equal rank");
        for (std::size_t d = 0; d < shape.size(); ++d) {
            if (static_cast<int>(d) != ax && a.shape()[d] != arrays[0].shape()[d]) {
                throw TensorError("concatenate: shapes " + shape_string(arrays[0].shape()) +
                                  " and " + shape_string(a.shape()) +
                                  " differ off the joined axis");
            }
        }
        shape[static_cast<std::size_t>(ax)] += a.shape()[static_cast<std::size_t>(ax)];
        dtype = promote_types(dtype, a.dtype());
    }
    array out = array::empty(shape, dtype);
    if (concatenateContiguous(arrays, ax, out))
        return out;
    const Strides strides = out.strides();
    std::int64_t offset = 0;
    for (const array& a : arrays) {
        if (a.size() > 0)
            copyInto(a, out, strides, offset);
        offset += a.shape()[static_cast<std::size_t>(ax)] * strides[static_cast<std::size_t>(ax)];
    }
    return out;
}

array stack(const std::vector<array>& arrays, int axis) {
    if (arrays.empty())
        throw TensorError("stack needs at least one array");
    std::vector<array> expanded;
    const int ax = normalize_axis(axis, arrays[0].ndim() + 1);
    for (const array& a : arrays) {
        if (a.shape() != arrays[0].shape())
            throw TensorError("stack needs arrays of one shape");
        expanded.push_back(expand_dims(a, ax));
    }
    return concatenate(expanded, ax);
}

std::vector<array> split(const array& a, const Shape& indices, int axis) {
    const int ax = normalize_axis(axis, a.ndim());
    std::vector<array> parts;
    std::int64_t begin = 0;
    for (std::size_t i = 0; i <= indices.size(); ++i) {
        const std::int64_t end =
            i < indices.size() ? indices[i] : a.shape()[static_cast<std::size_t>(ax)];
        parts.push_back(slice(a, ax, begin, std::max(begin, end)));
        begin = std::max(begin, end);
    }
    return parts;
}

std::vector<array> split(const array& a, int parts, int axis) {
    const int ax = normalize_axis(axis, a.ndim());
    const std::int64_t n = a.shape()[static_cast<std::size_t>(ax)];
    if (parts <= 0 || n % parts != 0) {
        throw TensorError("Cannot split an axis of " + std::to_string(n) + " into " +
                          std::to_string(parts) + " equal parts");
    }
    Shape indices;
    for (int i = 1; i < parts; ++i)
        indices.push_back(n / parts * i);
    return split(a, indices, ax);
}

array pad(const array& a, const std::vector<int>& axes,
          const std::vector<std::pair<std::int64_t, std::int64_t>>& widths, float value) {
    if (axes.size() != widths.size())
        throw TensorError("pad needs one width pair per axis");
    Shape shape = a.shape();
    std::vector<std::int64_t> before(a.ndim(), 0);
    for (std::size_t i = 0; i < axes.size(); ++i) {
        const auto d = static_cast<std::size_t>(normalize_axis(axes[i], a.ndim()));
        if (widths[i].first < 0 || widths[i].second < 0)
            throw TensorError("pad widths cannot be negative");
        before[d] = widths[i].first;
        shape[d] += widths[i].first + widths[i].second;
    }
    array out = full(shape, value, a.dtype());
    std::int64_t offset = 0;
    for (std::size_t d = 0; d < a.ndim(); ++d)
        offset += before[d] * out.strides()[d];
    if (a.size() > 0)
        copyInto(a, out, out.strides(), offset);
    return out;
}

array pad(const array& a, const std::vector<std::pair<std::int64_t, std::int64_t>>& widths,
          float value) {
    std::vector<int> axes(widths.size());
    std::iota(axes.begin(), axes.end(), 0);
    return pad(a, axes, widths, value);
}

array take(const array& a, const array& indices, int axis) {
    const int ax = normalize_axis(axis, a.ndim());
    const std::int64_t n = a.shape()[static_cast<std::size_t>(ax)];
    if (is_floating_point(indices.dtype()) || indices.dtype() == complex64) {
        throw TensorError("take needs integer indices");
    }
    std::vector<std::int64_t> idx = indices.to_vector<std::int64_t>();
    for (auto& i : idx) {
        if (i < -n || i >= n) {
            throw TensorError("Index " + std::to_string(i) + " is out of range for an axis of " +
                              std::to_string(n));
        }
        if (i < 0)
            i += n;
    }
    const array source = contiguous(a);
    std::int64_t outer = 1, inner = 1;
    for (int d = 0; d < ax; ++d)
        outer *= a.shape()[static_cast<std::size_t>(d)];
    for (std::size_t d = static_cast<std::size_t>(ax) + 1; d < a.ndim(); ++d)
        inner *= a.shape()[d];
    Shape shape(a.shape().begin(), a.shape().begin() + ax);
    shape.insert(shape.end(), indices.shape().begin(), indices.shape().end());
    shape.insert(shape.end(), a.shape().begin() + ax + 1, a.shape().end());
    array out = array::empty(shape, a.dtype());
    const auto item = static_cast<std::int64_t>(a.itemsize());
    const auto* in = source.data<std::byte>();
    auto* po = out.data<std::byte>();
    const auto count = static_cast<std::int64_t>(idx.size());
    parallel_for(outer * count, std::max<std::int64_t>(1, 4096 / std::max<std::int64_t>(inner, 1)),
                 [&](std::int64_t begin, std::int64_t end) {
                     for (std::int64_t r = begin; r < end; ++r) {
                         const std::int64_t o = r / count;
                         const std::int64_t j = r % count;
                         std::memcpy(po + r * inner * item,
                                     in + (o * n + idx[static_cast<std::size_t>(j)]) * inner * item,
                                     static_cast<std::size_t>(inner * item));
                     }
                 });
    return out;
}

array take(const array& a, const array& indices) {
    return take(reshape(a, {-1}), indices, 0);
}

array take_along_axis(const array& a, const array& indices, int axis) {
    const int ax = normalize_axis(axis, a.ndim());
    if (indices.ndim() != a.ndim())
        throw TensorError("take_along_axis needs indices of the array's rank");
    // Broadcast every axis but `axis`, which keeps the array's and the indices' own extents.
    Shape aOther = a.shape(), iOther = indices.shape();
    aOther[static_cast<std::size_t>(ax)] = 1;
    iOther[static_cast<std::size_t>(ax)] = 1;
    Shape shape = broadcast_shapes(aOther, iOther);
    const std::int64_t n = a.shape()[static_cast<std::size_t>(ax)];
    shape[static_cast<std::size_t>(ax)] = indices.shape()[static_cast<std::size_t>(ax)];
    Shape sourceShape = shape;
    sourceShape[static_cast<std::size_t>(ax)] = n;
    const array src = contiguous(broadcast_to(a, sourceShape));
    const array idx = contiguous(astype(broadcast_to(indices, shape), int64));
    array out = array::empty(shape, a.dtype());
    const std::int64_t* pi = idx.data<std::int64_t>();
    const auto item = static_cast<std::int64_t>(a.itemsize());
    std::int64_t inner = 1;
    for (std::size_t d = static_cast<std::size_t>(ax) + 1; d < shape.size(); ++d)
        inner *= shape[d];
    const std::int64_t m = shape[static_cast<std::size_t>(ax)];
    for (std::int64_t e = 0; e < out.size(); ++e) {
        std::int64_t i = pi[e];
        if (i < -n || i >= n)
            throw TensorError("Index " + std::to_string(i) + " is out of range for an axis of " +
                              std::to_string(n));
        if (i < 0)
            i += n;
        const std::int64_t o = e / (m * inner);
        const std::int64_t k = e % inner;
        std::memcpy(out.data<std::byte>() + e * item,
                    src.data<std::byte>() + ((o * n + i) * inner + k) * item,
                    static_cast<std::size_t>(item));
    }
    return out;
}

array repeat(const array& a, int repeats, int axis) {
    if (repeats < 0)
        throw TensorError("repeat count cannot be negative");
    const int ax = normalize_axis(axis, a.ndim());
    const array expanded = expand_dims(a, ax + 1);
    Shape shape = expanded.shape();
    shape[static_cast<std::size_t>(ax) + 1] = repeats;
    Shape result = a.shape();
    result[static_cast<std::size_t>(ax)] *= repeats;
    return reshape(contiguous(broadcast_to(expanded, shape)), result);
}

array tile(const array& a, const Shape& reps) {
    array out = a;
    Shape r = reps;
    while (r.size() < out.ndim())
        r.insert(r.begin(), 1);
    while (out.ndim() < r.size())
        out = expand_dims(out, 0);
    for (std::size_t d = 0; d < r.size(); ++d) {
        if (r[d] != 1)
            out = concatenate(std::vector<array>(static_cast<std::size_t>(r[d]), out),
                              static_cast<int>(d));
    }
    return out;
}

array slice_update(array a, const array& update, const Shape& start) {
    if (update.ndim() != a.ndim() || start.size() != a.ndim()) {
        throw TensorError("slice_update needs an update and a start of the array's rank");
    }
    for (std::size_t d = 0; d < a.ndim(); ++d) {
        if (start[d] < 0 || start[d] + update.shape()[d] > a.shape()[d]) {
            throw TensorError("slice_update: block " + shape_string(update.shape()) + " at " +
                              shape_string(start) + " does not fit in " + shape_string(a.shape()));
        }
    }
    // Sole holder of a contiguous buffer: write in place. Anything else gets a private copy.
    if (a.buffer().use_count() != 1 || !a.is_contiguous()) {
        const array source = a;
        a = array::empty(source.shape(), source.dtype());
        if (source.size() > 0)
            copyInto(source, a, a.strides(), 0);
    }
    if (update.size() == 0)
        return a;
    std::int64_t offset = 0;
    for (std::size_t d = 0; d < a.ndim(); ++d)
        offset += start[d] * a.strides()[d];
    copyInto(update, a, a.strides(), offset);
    return a;
}

array as_strided(const array& a, Shape shape, Strides strides, std::int64_t offset) {
    const array source = contiguous(a);
    if (shape.size() != strides.size())
        throw TensorError("as_strided needs one stride per axis");
    if (shape_size(shape) > 0) {
        std::int64_t lowest = offset, highest = offset;
        for (std::size_t d = 0; d < shape.size(); ++d) {
            const std::int64_t reach = (shape[d] - 1) * strides[d];
            (reach < 0 ? lowest : highest) += reach;
        }
        if (lowest < 0 || highest >= source.size()) {
            throw TensorError("as_strided view " + shape_string(shape) +
                              " reaches outside an array of " + std::to_string(source.size()) +
                              " elements");
        }
    }
    return withGeometry(source, std::move(shape), std::move(strides), source.offset() + offset);
}

} // namespace vell::tensor
