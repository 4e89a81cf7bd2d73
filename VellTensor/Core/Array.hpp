#pragma once

#include "VellTensor/Core/Allocator.hpp"
#include "VellTensor/Core/Dtype.hpp"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace vell::tensor {

using Shape = std::vector<std::int64_t>;
using Strides = std::vector<std::int64_t>; // in elements

// An n-dimensional array: a shared buffer seen through a shape, element strides and an
// offset. Slices, transposes, broadcasts and reshapes of contiguous data are views that share
// the buffer; everything else produces a new contiguous row-major array. Arrays are values:
// copying one shares its data, and operations never write into their inputs.
//
// Evaluation is eager: every operation has finished when it returns, so `eval` and friends
// have nothing left to wait for.
class array {
public:
    array(); // an empty float32 array of shape [0]
    array(float value);
    array(double value) : array(static_cast<float>(value)) {}
    array(int value);
    array(std::int64_t value);
    array(std::uint32_t value);
    array(bool value);

    // Copies `data` (row-major) into a new array of `shape`, stored as `dtype`.
    array(const std::vector<float>& data, Shape shape, Dtype dtype = float32);
    array(std::initializer_list<float> data, Shape shape, Dtype dtype = float32);
    array(std::initializer_list<float> data);
    template <typename T> static array from_vector(const std::vector<T>& data, Shape shape) {
        return from_raw(data.data(), std::move(shape), dtype_of<T>::value);
    }
    // Copies `count(shape)` elements of `dtype` from `data`.
    static array from_raw(const void* data, Shape shape, Dtype dtype);
    // A new contiguous array with uninitialised contents.
    static array empty(Shape shape, Dtype dtype);
    // A view of an existing buffer. Throws when the view would reach outside the buffer.
    static array view(std::shared_ptr<Buffer> buffer, Shape shape, Strides strides,
                      std::int64_t offset, Dtype dtype);

    const Shape& shape() const noexcept { return geometry().shape; }
    std::int64_t shape(int axis) const; // negative axes count from the end
    const Strides& strides() const noexcept { return geometry().strides; }
    std::int64_t offset() const noexcept { return offset_; }
    std::size_t ndim() const noexcept { return geometry().shape.size(); }
    std::int64_t size() const noexcept { return size_; }
    Dtype dtype() const noexcept { return dtype_; }
    std::size_t itemsize() const noexcept { return size_of(dtype_); }
    std::size_t nbytes() const noexcept { return static_cast<std::size_t>(size_) * itemsize(); }
    const std::shared_ptr<Buffer>& buffer() const noexcept { return buffer_; }

    // True when the elements lie row-major without gaps from data().
    bool is_contiguous() const noexcept;

    // Pointer to the first element (offset applied). Only meaningful with the strides.
    template <typename T> T* data() { return reinterpret_cast<T*>(raw()); }
    template <typename T> const T* data() const { return reinterpret_cast<const T*>(raw()); }

    // The single element of a size-1 array, converted to T.
    template <typename T> T item() const;
    // All elements in row-major order, converted to T.
    template <typename T> std::vector<T> to_vector() const;

    // Eager evaluation: nothing to do.
    void eval() const noexcept {}

private:
    struct Uninitialised {};
    explicit array(Uninitialised) {}
    std::byte* raw() const noexcept;
    void setGeometry(Shape shape, Strides strides, std::int64_t offset);

    // Shape and strides never change once set, so copies of an array share them: copying an
    // array (operations do it all the time) then allocates nothing.
    struct Geometry {
        Shape shape;
        Strides strides;
    };
    static const Geometry& noGeometry() noexcept;
    const Geometry& geometry() const noexcept { return geometry_ ? *geometry_ : noGeometry(); }

    std::shared_ptr<Buffer> buffer_;
    std::shared_ptr<const Geometry> geometry_;
    std::int64_t offset_ = 0;
    std::int64_t size_ = 0;
    Dtype dtype_ = float32;
};

// Element count of a shape; throws on negative extents or overflow.
std::int64_t shape_size(const Shape& shape);
Strides row_major_strides(const Shape& shape);
std::string shape_string(const Shape& shape); // "[2, 3]"
// Normalises a possibly negative axis for an array of `ndim` axes; throws when out of range.
int normalize_axis(int axis, std::size_t ndim);

// A contiguous row-major copy (or the array itself when already contiguous).
array contiguous(const array& a);
// Conversion to another dtype (the array itself when the dtype already matches).
array astype(const array& a, Dtype dtype);

// The library's evaluation calls; evaluation is eager, so these are joins that return at once.
inline void eval(const std::vector<array>&) {}
inline void async_eval(const std::vector<array>&) {}
inline void synchronize() {}

extern template float array::item<float>() const;
extern template std::int32_t array::item<std::int32_t>() const;
extern template std::int64_t array::item<std::int64_t>() const;
extern template std::uint32_t array::item<std::uint32_t>() const;
extern template bool array::item<bool>() const;
extern template std::vector<float> array::to_vector<float>() const;
extern template std::vector<std::int32_t> array::to_vector<std::int32_t>() const;
extern template std::vector<std::int64_t> array::to_vector<std::int64_t>() const;
extern template std::vector<std::uint32_t> array::to_vector<std::uint32_t>() const;
extern template std::vector<bool> array::to_vector<bool>() const;
extern template std::vector<float16_t> array::to_vector<float16_t>() const;
extern template std::vector<bfloat16_t> array::to_vector<bfloat16_t>() const;
extern template std::vector<complex64_t> array::to_vector<complex64_t>() const;

} // namespace vell::tensor
