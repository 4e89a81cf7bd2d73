#include "VellTensor/Ops/Extend.hpp"

#include "VellTensor/Core/ThreadPool.hpp"
#include "VellTensor/Ops/Ops.hpp"

#include <algorithm>
#include <cstring>

namespace vell::tensor {

namespace {

// The layout extend() stores: [outer..., capacity, inner...] row-major from offset 0, seen
// through a view of `length` positions on the axis.
struct Layout {
    std::int64_t outer = 1, inner = 1, capacity = 0;
};

Layout layoutOf(const Shape& shape, int axis, std::int64_t capacity) {
    Layout layout;
    for (int d = 0; d < axis; ++d)
        layout.outer *= shape[static_cast<std::size_t>(d)];
    for (std::size_t d = static_cast<std::size_t>(axis) + 1; d < shape.size(); ++d)
        layout.inner *= shape[d];
    layout.capacity = capacity;
    return layout;
}

Strides stridesOf(const Shape& shape, int axis, const Layout& layout) {
    Strides strides(shape.size());
    std::int64_t step = 1;
    for (std::size_t d = shape.size(); d-- > 0;) {
        strides[d] = step;
        step *= static_cast<int>(d) == axis ? layout.capacity : shape[d];
    }
    return strides;
}

// Whether `a` is an extend() result whose room follows its last position: its capacity, or -1.
std::int64_t roomyCapacity(const array& a, int axis) {
    if (!a.buffer() || a.offset() != 0 || a.ndim() == 0)
        return -1;
    const Layout probe = layoutOf(a.shape(), axis, 0);
    const std::int64_t blocks = probe.outer * probe.inner;
    if (blocks == 0)
        return -1;
    const auto elements = static_cast<std::int64_t>(a.buffer()->size() / a.itemsize());
    const std::int64_t capacity = axis > 0 ? a.strides()[static_cast<std::size_t>(axis) - 1] /
                                                 std::max<std::int64_t>(probe.inner, 1)
                                           : elements / std::max<std::int64_t>(probe.inner, 1);
    if (capacity < a.shape(axis) || probe.outer * capacity * probe.inner > elements)
        return -1;
    if (a.strides() != stridesOf(a.shape(), axis, layoutOf(a.shape(), axis, capacity)))
        return -1;
    return capacity;
}

// Copies b's positions into [at, at + b.shape(axis)) of every block.
void place(const array& b, int axis, const Layout& layout, std::int64_t at, std::byte* target,
           std::size_t item) {
    const array source = contiguous(b);
    const std::int64_t run = b.shape(axis) * layout.inner * static_cast<std::int64_t>(item);
    if (run == 0)
        return;
    const auto* from = source.data<std::byte>();
    const std::int64_t blockBytes =
        layout.capacity * layout.inner * static_cast<std::int64_t>(item);
    const std::int64_t offset = at * layout.inner * static_cast<std::int64_t>(item);
    parallel_for(layout.outer, std::max<std::int64_t>(1, (std::int64_t(1) << 16) / run),
                 [&](std::int64_t begin, std::int64_t end) {
                     for (std::int64_t o = begin; o < end; ++o) {
                         std::memcpy(target + o * blockBytes + offset, from + o * run,
                                     static_cast<std::size_t>(run));
                     }
                 });
}

} // namespace

array extend(const array& a, const array& b, int axis) {
    const int ax = normalize_axis(axis, a.ndim());
    if (b.ndim() != a.ndim() || a.dtype() != b.dtype())
        return concatenate({a, b}, ax);
    for (std::size_t d = 0; d < a.ndim(); ++d) {
        if (static_cast<int>(d) != ax && a.shape()[d] != b.shape()[d])
            return concatenate({a, b}, ax);
    }
    const std::int64_t length = a.shape(ax), added = b.shape(ax);
    Shape shape = a.shape();
    shape[static_cast<std::size_t>(ax)] = length + added;
    const std::size_t item = a.itemsize();

    const std::int64_t capacity = roomyCapacity(a, ax);
    if (capacity >= length + added && a.buffer()->claimExtension(length, length + added)) {
        const Layout layout = layoutOf(a.shape(), ax, capacity);
        place(b, ax, layout, length, static_cast<std::byte*>(a.buffer()->data()), item);
        return array::view(a.buffer(), shape, stridesOf(shape, ax, layout), 0, a.dtype());
    }

    // A new store with room for a quarter more (at least 16 positions).
    const Layout layout =
        layoutOf(a.shape(), ax, length + added + std::max<std::int64_t>(16, (length + added) / 4));
    auto buffer = Buffer::allocate(
        static_cast<std::size_t>(layout.outer * layout.capacity * layout.inner) * item);
    auto* target = static_cast<std::byte*>(buffer->data());
    place(a, ax, layout, 0, target, item);
    place(b, ax, layout, length, target, item);
    buffer->setFilled(length + added);
    return array::view(std::move(buffer), shape, stridesOf(shape, ax, layout), 0, a.dtype());
}

} // namespace vell::tensor
