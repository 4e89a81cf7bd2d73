#include "VellTensor/Core/Dtype.hpp"

#include "VellTensor/Core/TensorError.hpp"

#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

namespace vell::tensor {

namespace {

std::uint32_t bitsOf(float value) noexcept {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float floatOf(std::uint32_t bits) noexcept {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

int rank(Dtype dtype) noexcept {
    switch (dtype) {
    case Dtype::bool_:
        return 0;
    case Dtype::uint32:
        return 1;
    case Dtype::int32:
        return 2;
    case Dtype::int64:
        return 3;
    case Dtype::float16:
        return 4;
    case Dtype::bfloat16:
        return 4;
    case Dtype::float32:
        return 5;
    case Dtype::complex64:
        return 6;
    }
    return 0;
}

template <typename T> double readReal(const void* base, std::size_t i) noexcept {
    const T* p = static_cast<const T*>(base) + i;
    if constexpr (std::is_same_v<T, float16_t> || std::is_same_v<T, bfloat16_t>) {
        return to_float(*p);
    } else if constexpr (std::is_same_v<T, complex64_t>) {
        return p->re;
    } else {
        return static_cast<double>(*p);
    }
}

template <typename T> std::int64_t readInteger(const void* base, std::size_t i) noexcept {
    return static_cast<std::int64_t>(static_cast<const T*>(base)[i]);
}

template <typename T> T saturate(double value) noexcept {
    if (std::isnan(value)) {
        return T(0);
    }
    constexpr double lo = static_cast<double>(std::numeric_limits<T>::lowest());
    constexpr double hi = static_cast<double>(std::numeric_limits<T>::max());
    if (value <= lo) {
        return std::numeric_limits<T>::lowest();
    }
    if (value >= hi) {
        return std::numeric_limits<T>::max();
    }
    return static_cast<T>(value);
}

template <typename T> T saturateInteger(std::int64_t value) noexcept {
    if constexpr (std::is_same_v<T, bool>) {
        return value != 0;
    } else {
        constexpr auto lo = static_cast<std::int64_t>(std::numeric_limits<T>::lowest());
        if (value < lo) {
            return std::numeric_limits<T>::lowest();
        }
        if constexpr (sizeof(T) < sizeof(std::int64_t)) {
            constexpr auto hi = static_cast<std::int64_t>(std::numeric_limits<T>::max());
            if (value > hi) {
                return std::numeric_limits<T>::max();
            }
        }
        return static_cast<T>(value);
    }
}

// The float nearest `value` rounded to odd: exact values stay, inexact ones take the neighbour
// toward zero with its last bit set. Rounding that float again to a 16-bit format then equals
// rounding `value` directly (a plain double-to-float step could land on a false tie).
float roundToOdd(double value) noexcept {
    float f = static_cast<float>(value);
    if (static_cast<double>(f) == value || std::isnan(value) || std::isinf(f)) {
        return f;
    }
    if (std::fabs(static_cast<double>(f)) > std::fabs(value)) {
        f = std::nextafter(f, 0.0f);
    }
    return floatOf(bitsOf(f) | 1u);
}

template <typename T> void writeReal(void* base, std::size_t i, double value) noexcept {
    T* p = static_cast<T*>(base) + i;
    if constexpr (std::is_same_v<T, float>) {
        *p = static_cast<float>(value);
    } else if constexpr (std::is_same_v<T, float16_t>) {
        *p = to_float16(roundToOdd(value));
    } else if constexpr (std::is_same_v<T, bfloat16_t>) {
        *p = to_bfloat16(roundToOdd(value));
    } else if constexpr (std::is_same_v<T, complex64_t>) {
        *p = complex64_t{static_cast<float>(value), 0.0f};
    } else if constexpr (std::is_same_v<T, bool>) {
        *p = value != 0.0; // NaN is true, as any non-zero value
    } else {
        *p = saturate<T>(value);
    }
}

template <typename Fn> void dispatch(Dtype dtype, Fn&& fn) {
    switch (dtype) {
    case Dtype::bool_:
        fn(bool{});
        return;
    case Dtype::uint32:
        fn(std::uint32_t{});
        return;
    case Dtype::int32:
        fn(std::int32_t{});
        return;
    case Dtype::int64:
        fn(std::int64_t{});
        return;
    case Dtype::float16:
        fn(float16_t{});
        return;
    case Dtype::bfloat16:
        fn(bfloat16_t{});
        return;
    case Dtype::float32:
        fn(float{});
        return;
    case Dtype::complex64:
        fn(complex64_t{});
        return;
    }
}

} // namespace

std::size_t size_of(Dtype dtype) noexcept {
    switch (dtype) {
    case Dtype::bool_:
        return 1;
    case Dtype::float16:
    case Dtype::bfloat16:
        return 2;
    case Dtype::uint32:
    case Dtype::int32:
    case Dtype::float32:
        return 4;
    case Dtype::int64:
    case Dtype::complex64:
        return 8;
    }
    return 0;
}

bool is_floating_point(Dtype dtype) noexcept {
    return dtype == float16 || dtype == bfloat16 || dtype == float32;
}

bool is_integral(Dtype dtype) noexcept {
    return dtype == bool_ || dtype == uint32 || dtype == int32 || dtype == int64;
}

std::string_view name_of(Dtype dtype) noexcept {
    switch (dtype) {
    case Dtype::bool_:
        return "bool";
    case Dtype::uint32:
        return "uint32";
    case Dtype::int32:
        return "int32";
    case Dtype::int64:
        return "int64";
    case Dtype::float16:
        return "float16";
    case Dtype::bfloat16:
        return "bfloat16";
    case Dtype::float32:
        return "float32";
    case Dtype::complex64:
        return "complex64";
    }
    return "?";
}

Dtype promote_types(Dtype a, Dtype b) {
    if (a == b) {
        return a;
    }
    if ((a == float16 && b == bfloat16) || (a == bfloat16 && b == float16)) {
        return float32;
    }
    if ((a == uint32 && b == int32) || (a == int32 && b == uint32)) {
        return int64;
    }
    return rank(a) >= rank(b) ? a : b;
}

float to_float(float16_t value) noexcept {
    const std::uint32_t h = value.bits;
    const std::uint32_t sign = (h & 0x8000u) << 16;
    const std::uint32_t exponent = (h >> 10) & 0x1fu;
    const std::uint32_t mantissa = h & 0x3ffu;
    if (exponent == 0) {
        // Zero or subnormal: mantissa · 2^-24 is exact in float32.
        const float magnitude = static_cast<float>(mantissa) * 5.9604644775390625e-8f;
        return sign ? -magnitude : magnitude;
    }
    if (exponent == 31) {
        return floatOf(sign | 0x7f800000u | (mantissa << 13));
    }
    return floatOf(sign | ((exponent + 112) << 23) | (mantissa << 13));
}

float16_t to_float16(float value) noexcept {
    const std::uint32_t x = bitsOf(value);
    const auto sign = static_cast<std::uint16_t>((x >> 16) & 0x8000u);
    const std::uint32_t ax = x & 0x7fffffffu;
    if (ax > 0x7f800000u) {
        return {static_cast<std::uint16_t>(sign | 0x7e00u | ((ax >> 13) & 0x3ffu))};
    }
    if (ax >= 0x477ff000u) { // 65520 and above round to infinity
        return {static_cast<std::uint16_t>(sign | 0x7c00u)};
    }
    if (ax < 0x38800000u) { // below the smallest normal: subnormal or zero
        const std::uint32_t exponent = ax >> 23;
        const std::uint32_t shift = 126 - exponent;
        if (exponent == 0 || shift >= 25) {
            return {sign};
        }
        const std::uint32_t mantissa = (ax & 0x7fffffu) | 0x800000u;
        std::uint32_t q = mantissa >> shift;
        const std::uint32_t rest = mantissa & ((1u << shift) - 1);
        const std::uint32_t half = 1u << (shift - 1);
        if (rest > half || (rest == half && (q & 1u))) {
            ++q;
        }
        return {static_cast<std::uint16_t>(sign | q)};
    }
    std::uint32_t base = (ax >> 13) - (112u << 10);
    const std::uint32_t rest = ax & 0x1fffu;
    if (rest > 0x1000u || (rest == 0x1000u && (base & 1u))) {
        ++base;
    }
    return {static_cast<std::uint16_t>(sign | base)};
}

float to_float(bfloat16_t value) noexcept {
    return floatOf(static_cast<std::uint32_t>(value.bits) << 16);
}

bfloat16_t to_bfloat16(float value) noexcept {
    const std::uint32_t x = bitsOf(value);
    if ((x & 0x7fffffffu) > 0x7f800000u) {
        return {static_cast<std::uint16_t>((x >> 16) | 0x40u)};
    }
    const std::uint32_t rounded = x + 0x7fffu + ((x >> 16) & 1u);
    return {static_cast<std::uint16_t>(rounded >> 16)};
}

void convert(const void* source, Dtype sourceType, void* target, Dtype targetType,
             std::size_t count) {
    if (count == 0) {
        return;
    }
    if (sourceType == targetType) {
        std::memcpy(target, source, count * size_of(sourceType));
        return;
    }
    // The hot conversions get plain loops.
    // The bfloat16 loops spell out to_bfloat16 and to_float on the raw words, so that they
    // vectorise: a decode step widens and narrows millions of these.
    if (sourceType == float32 && targetType == bfloat16) {
        auto* out = static_cast<std::uint16_t*>(target);
        auto* in = static_cast<const float*>(source);
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint32_t x = bitsOf(in[i]);
            const std::uint32_t rounded = (x + 0x7fffu + ((x >> 16) & 1u)) >> 16;
            const std::uint32_t quietNaN = (x >> 16) | 0x40u;
            out[i] =
                static_cast<std::uint16_t>((x & 0x7fffffffu) > 0x7f800000u ? quietNaN : rounded);
        }
        return;
    }
    if (sourceType == bfloat16 && targetType == float32) {
        auto* out = static_cast<float*>(target);
        auto* in = static_cast<const std::uint16_t*>(source);
        for (std::size_t i = 0; i < count; ++i)
            out[i] = floatOf(static_cast<std::uint32_t>(in[i]) << 16);
        return;
    }
    if (sourceType == float32 && targetType == float16) {
        auto* out = static_cast<float16_t*>(target);
        auto* in = static_cast<const float*>(source);
        for (std::size_t i = 0; i < count; ++i)
            out[i] = to_float16(in[i]);
        return;
    }
    if (sourceType == float16 && targetType == float32) {
        auto* out = static_cast<float*>(target);
        auto* in = static_cast<const float16_t*>(source);
        for (std::size_t i = 0; i < count; ++i)
            out[i] = to_float(in[i]);
        return;
    }
    if (is_integral(sourceType) && is_integral(targetType)) {
        dispatch(sourceType, [&](auto s) {
            using S = decltype(s);
            dispatch(targetType, [&](auto t) {
                using T = decltype(t);
                if constexpr (std::is_integral_v<S> && std::is_integral_v<T>) {
                    for (std::size_t i = 0; i < count; ++i) {
                        static_cast<T*>(target)[i] = saturateInteger<T>(readInteger<S>(source, i));
                    }
                }
            });
        });
        return;
    }
    if (sourceType == int64 && targetType == float32) {
        // Directly, so values beyond 2^53 are rounded once, not through double.
        for (std::size_t i = 0; i < count; ++i) {
            static_cast<float*>(target)[i] =
                static_cast<float>(static_cast<const std::int64_t*>(source)[i]);
        }
        return;
    }
    dispatch(sourceType, [&](auto s) {
        using S = decltype(s);
        dispatch(targetType, [&](auto t) {
            using T = decltype(t);
            for (std::size_t i = 0; i < count; ++i) {
                writeReal<T>(target, i, readReal<S>(source, i));
            }
        });
    });
}

} // namespace vell::tensor
