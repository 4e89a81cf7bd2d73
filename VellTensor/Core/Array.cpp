#include "VellTensor/Core/Array.hpp"

#include "VellTensor/Core/TensorError.hpp"
#include "VellTensor/Core/ThreadPool.hpp"

#include <cstring>
#include <limits>

namespace vell::tensor {

namespace {

template <typename T> void gatherRows(const array& a, std::byte* out) {
    const std::size_t nd = a.ndim();
    const std::int64_t inner = a.shape().back();
    const std::int64_t innerStride = a.strides().back();
    const std::int64_t rows = a.size() / inner;
    const T* base = a.data<T>();
    T* target = reinterpret_cast<T*>(out);
    parallel_for(rows, std::max<std::int64_t>(1, 16384 / std::max<std::int64_t>(inner, 1)),
                 [&](std::int64_t begin, std::int64_t end) {
                     for (std::int64_t row = begin; row < end; ++row) {
                         std::int64_t rest = row;
                         std::int64_t source = 0;
                         for (std::size_t d = nd - 1; d-- > 0;) {
                             const std::int64_t i = rest % a.shape()[d];
                             rest /= a.shape()[d];
                             source += i * a.strides()[d];
                         }
                         const T* s = base + source;
                         T* t = target + row * inner;
                         if (innerStride == 1) {
                             std::memcpy(t, s, static_cast<std::size_t>(inner) * sizeof(T));
                         } else {
                             for (std::int64_t i = 0; i < inner; ++i) {
                                 t[i] = s[i * innerStride];
                             }
                         }
                     }
                 });
}

void copyToContiguous(const array& a, std::byte* out) {
    if (a.size() == 0) {
        return;
    }
    if (a.ndim() == 0) {
        std::memcpy(out, a.data<std::byte>(), a.itemsize());
        return;
    }
    switch (a.itemsize()) {
    case 1:
        gatherRows<std::uint8_t>(a, out);
        break;
    case 2:
        gatherRows<std::uint16_t>(a, out);
        break;
    case 4:
        gatherRows<std::uint32_t>(a, out);
        break;
    default:
        gatherRows<std::uint64_t>(a, out);
        break;
    }
}

template <typename T> array scalar(T value) {
    return array::from_raw(&value, {}, dtype_of<T>::value);
}

} // namespace

std::int64_t shape_size(const Shape& shape) {
    std::int64_t total = 1;
    for (std::int64_t extent : shape) {
        if (extent < 0) {
            throw TensorError("Negative extent in shape " + shape_string(shape));
        }
        if (extent != 0 && total > std::numeric_limits<std::int64_t>::max() / extent) {
            throw TensorError("Shape " + shape_string(shape) + " is too large");
        }
        total *= extent;
    }
    return total;
}

Strides row_major_strides(const Shape& shape) {
    // An empty axis does not make the others smaller: the strides are products of every other
    // extent, so they are checked even when the element count is 0.
    Strides strides(shape.size(), 1);
    for (std::size_t d = shape.size(); d-- > 1;) {
        if (__builtin_mul_overflow(strides[d], std::max<std::int64_t>(shape[d], 1),
                                   &strides[d - 1])) {
            throw TensorError("Shape " + shape_string(shape) + " is too large");
        }
    }
    return strides;
}

std::string shape_string(const Shape& shape) {
    std::string text = "[";
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (i)
            text += ", ";
        text += std::to_string(shape[i]);
    }
    return text + "]";
}

int normalize_axis(int axis, std::size_t ndim) {
    const int n = static_cast<int>(ndim);
    if (axis < -n || axis >= n) {
        throw TensorError("Axis " + std::to_string(axis) + " is out of range for an array with " +
                          std::to_string(n) + " dimensions");
    }
    return axis < 0 ? axis + n : axis;
}

array::array() : array(std::vector<float>{}, Shape{0}) {}
array::array(float value) : array(scalar(value)) {}
array::array(int value) : array(scalar(static_cast<std::int32_t>(value))) {}
array::array(std::int64_t value) : array(scalar(value)) {}
array::array(std::uint32_t value) : array(scalar(value)) {}
array::array(bool value) : array(scalar(value)) {}

array::array(const std::vector<float>& data, Shape shape, Dtype dtype) {
    if (static_cast<std::int64_t>(data.size()) != shape_size(shape)) {
        throw TensorError(std::to_string(data.size()) + " values do not fill shape " +
                          shape_string(shape));
    }
    *this = empty(std::move(shape), dtype);
    convert(data.data(), float32, raw(), dtype, data.size());
}

array::array(std::initializer_list<float> data, Shape shape, Dtype dtype)
    : array(std::vector<float>(data), std::move(shape), dtype) {}

array::array(std::initializer_list<float> data)
    : array(std::vector<float>(data), Shape{static_cast<std::int64_t>(data.size())}) {}

array array::from_raw(const void* data, Shape shape, Dtype dtype) {
    array result = empty(std::move(shape), dtype);
    if (result.nbytes() > 0) {
        std::memcpy(result.raw(), data, result.nbytes());
    }
    return result;
}

array array::empty(Shape shape, Dtype dtype) {
    const std::int64_t count = shape_size(shape);
    Strides strides = row_major_strides(shape);
    std::size_t bytes = 0;
    if (__builtin_mul_overflow(static_cast<std::size_t>(count), size_of(dtype), &bytes)) {
        throw TensorError("Shape " + shape_string(shape) + " is too large");
    }
    array result{Uninitialised{}};
    result.dtype_ = dtype;
    result.buffer_ = Buffer::allocate(bytes);
    result.setGeometry(std::move(shape), std::move(strides), 0);
    return result;
}

array array::view(std::shared_ptr<Buffer> buffer, Shape shape, Strides strides, std::int64_t offset,
                  Dtype dtype) {
    if (shape.size() != strides.size()) {
        throw TensorError("A view needs one stride per axis");
    }
    const std::int64_t count = shape_size(shape);
    const auto capacity = static_cast<std::int64_t>(buffer->size() / size_of(dtype));
    if (count > 0) {
        std::int64_t lowest = offset;
        std::int64_t highest = offset;
        for (std::size_t d = 0; d < shape.size(); ++d) {
            const std::int64_t reach = (shape[d] - 1) * strides[d];
            (reach < 0 ? lowest : highest) += reach;
        }
        if (lowest < 0 || highest >= capacity) {
            throw TensorError("View " + shape_string(shape) + " reaches outside its buffer");
        }
    }
    array result{Uninitialised{}};
    result.dtype_ = dtype;
    result.buffer_ = std::move(buffer);
    result.setGeometry(std::move(shape), std::move(strides), offset);
    return result;
}

void array::setGeometry(Shape shape, Strides strides, std::int64_t offset) {
    size_ = shape_size(shape);
    geometry_ = std::make_shared<const Geometry>(Geometry{std::move(shape), std::move(strides)});
    offset_ = offset;
}

const array::Geometry& array::noGeometry() noexcept {
    static const Geometry none;
    return none;
}

std::int64_t array::shape(int axis) const {
    const Shape& extents = shape();
    return extents[static_cast<std::size_t>(normalize_axis(axis, extents.size()))];
}

bool array::is_contiguous() const noexcept {
    const Shape& extents = shape();
    const Strides& steps = strides();
    std::int64_t expected = 1;
    for (std::size_t d = extents.size(); d-- > 0;) {
        if (extents[d] != 1 && steps[d] != expected) {
            return false;
        }
        expected *= extents[d];
    }
    return true;
}

std::byte* array::raw() const noexcept {
    return static_cast<std::byte*>(buffer_->data()) +
           offset_ * static_cast<std::int64_t>(itemsize());
}

template <typename T> T array::item() const {
    if (size_ != 1) {
        throw TensorError("item() needs an array of one element, not " + shape_string(shape()));
    }
    return to_vector<T>()[0];
}

template <typename T> std::vector<T> array::to_vector() const {
    const array flat = astype(contiguous(*this), dtype_of<T>::value);
    if constexpr (std::is_same_v<T, bool>) {
        const auto* p = flat.data<bool>();
        return std::vector<bool>(p, p + size_);
    } else {
        const T* p = flat.data<T>();
        return std::vector<T>(p, p + size_);
    }
}

array contiguous(const array& a) {
    if (a.is_contiguous()) {
        return a;
    }
    array result = array::empty(a.shape(), a.dtype());
    copyToContiguous(a, result.data<std::byte>());
    return result;
}

array astype(const array& a, Dtype dtype) {
    if (a.dtype() == dtype) {
        return a;
    }
    const array source = contiguous(a);
    array result = array::empty(a.shape(), dtype);
    const std::int64_t n = a.size();
    const auto* in = source.data<std::byte>();
    auto* out = result.data<std::byte>();
    const std::size_t inSize = size_of(a.dtype());
    const std::size_t outSize = size_of(dtype);
    parallel_for(n, 65536, [&](std::int64_t begin, std::int64_t end) {
        convert(in + begin * inSize, a.dtype(), out + begin * outSize, dtype,
                static_cast<std::size_t>(end - begin));
    });
    return result;
}

template float array::item<float>() const;
template std::int32_t array::item<std::int32_t>() const;
template std::int64_t array::item<std::int64_t>() const;
template std::uint32_t array::item<std::uint32_t>() const;
template bool array::item<bool>() const;
template std::vector<float> array::to_vector<float>() const;
template std::vector<std::int32_t> array::to_vector<std::int32_t>() const;
template std::vector<std::int64_t> array::to_vector<std::int64_t>() const;
template std::vector<std::uint32_t> array::to_vector<std::uint32_t>() const;
template std::vector<bool> array::to_vector<bool>() const;
template std::vector<float16_t> array::to_vector<float16_t>() const;
template std::vector<bfloat16_t> array::to_vector<bfloat16_t>() const;
template std::vector<complex64_t> array::to_vector<complex64_t>() const;

} // namespace vell::tensor
