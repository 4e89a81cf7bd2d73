#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vell::tensor {

// Element types. Arithmetic runs in float32 (floating types) or int64 (integer types);
// the narrower types are storage formats converted exactly on the way in and rounded to
// nearest-even on the way out.
enum class Dtype : std::uint8_t {
    bool_,
    uint32,
    int32,
    int64,
    float16,
    bfloat16,
    float32,
    complex64
};

inline constexpr Dtype bool_ = Dtype::bool_;
inline constexpr Dtype uint32 = Dtype::uint32;
inline constexpr Dtype int32 = Dtype::int32;
inline constexpr Dtype int64 = Dtype::int64;
inline constexpr Dtype float16 = Dtype::float16;
inline constexpr Dtype bfloat16 = Dtype::bfloat16;
inline constexpr Dtype float32 = Dtype::float32;
inline constexpr Dtype complex64 = Dtype::complex64;

std::size_t size_of(Dtype dtype) noexcept;
bool is_floating_point(Dtype dtype) noexcept; // float16, bfloat16, float32
bool is_integral(Dtype dtype) noexcept;       // bool, uint32, int32, int64
std::string_view name_of(Dtype dtype) noexcept;

// The type two operands are computed and stored in: the wider kind wins, float16 with
// bfloat16 gives float32, uint32 with int32 gives int64.
Dtype promote_types(Dtype a, Dtype b);

// Storage words of the 16-bit float formats.
struct float16_t {
    std::uint16_t bits = 0;
};
struct bfloat16_t {
    std::uint16_t bits = 0;
};
struct complex64_t {
    float re = 0;
    float im = 0;
};

// Exact conversions: widening is exact; narrowing rounds to nearest, ties to even,
// keeps infinities, produces subnormals, and keeps NaN a NaN (quiet, sign kept).
float to_float(float16_t value) noexcept;
float to_float(bfloat16_t value) noexcept;
float16_t to_float16(float value) noexcept;
bfloat16_t to_bfloat16(float value) noexcept;

template <typename T> struct dtype_of;
template <> struct dtype_of<bool> { static constexpr Dtype value = bool_; };
template <> struct dtype_of<std::uint32_t> { static constexpr Dtype value = uint32; };
template <> struct dtype_of<std::int32_t> { static constexpr Dtype value = int32; };
template <> struct dtype_of<std::int64_t> { static constexpr Dtype value = int64; };
template <> struct dtype_of<float16_t> { static constexpr Dtype value = float16; };
template <> struct dtype_of<bfloat16_t> { static constexpr Dtype value = bfloat16; };
template <> struct dtype_of<float> { static constexpr Dtype value = float32; };
template <> struct dtype_of<complex64_t> { static constexpr Dtype value = complex64; };

// Converts `count` contiguous elements between any two real dtypes (complex64 converts to
// the others through its real part). Float to integer truncates toward zero, saturates at the
// target's range and turns NaN into 0, so no input has undefined behaviour.
void convert(const void* source, Dtype sourceType, void* target, Dtype targetType,
             std::size_t count);

} // namespace vell::tensor
