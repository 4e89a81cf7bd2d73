#include "VellTensor/Core/Array.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace vell::tensor {
namespace {

float fromBits(std::uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

TEST(Dtype, Float16RoundsToNearestEven) {
    struct Case {
        float value;
        std::uint16_t bits;
    };
    const Case cases[] = {
        {1.0f, 0x3C00},
        {-0.0f, 0x8000},
        {1.0f + 0x1p-11f, 0x3C00},     // tie, even neighbour below
        {1.0f + 3 * 0x1p-11f, 0x3C02}, // tie, even neighbour above
        {1.0f + 0x1p-11f + 0x1p-20f, 0x3C01},
        {65504.0f, 0x7BFF}, // largest finite
        {65519.0f, 0x7BFF},
        {65520.0f, 0x7C00}, // halfway to the next power rounds to infinity
        {-std::numeric_limits<float>::infinity(), 0xFC00},
        {0x1p-14f, 0x0400},        // smallest normal
        {1023 * 0x1p-24f, 0x03FF}, // largest subnormal
        {0x1p-24f, 0x0001},        // smallest subnormal
        {0x1p-25f, 0x0000},        // tie between 0 and the smallest subnormal
        {0x1p-25f * 1.0001f, 0x0001},
        {3 * 0x1p-25f, 0x0002}, // tie between 1 and 2 units
        {1e-10f, 0x0000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(to_float16(c.value).bits, c.bits) << c.value;
        if ((c.bits & 0x7C00) != 0x7C00 || (c.bits & 0x3FF) == 0) {
            // Every representable value comes back exactly.
            EXPECT_EQ(to_float16(to_float(float16_t{c.bits})).bits, c.bits);
        }
    }
    EXPECT_EQ(to_float(float16_t{0x0001}), 0x1p-24f);
    EXPECT_EQ(to_float(float16_t{0x7C00}), std::numeric_limits<float>::infinity());
    EXPECT_EQ(to_float(float16_t{0xC000}), -2.0f);
}

TEST(Dtype, NaNStaysNaNInBothHalfFormats) {
    for (std::uint32_t bits : {0x7FC00000u, 0x7F800001u, 0xFFC00001u, 0x7FBFFFFFu}) {
        const float nan = fromBits(bits);
        EXPECT_TRUE(std::isnan(to_float(to_float16(nan)))) << std::hex << bits;
        EXPECT_TRUE(std::isnan(to_float(to_bfloat16(nan)))) << std::hex << bits;
    }
}

TEST(Dtype, BFloat16RoundsToNearestEven) {
    struct Case {
        std::uint32_t f32;
        std::uint16_t bits;
    };
    const Case cases[] = {
        {0x3F800000, 0x3F80},                       // 1
        {0x3F808000, 0x3F80},                       // tie, even below
        {0x3F818000, 0x3F82},                       // tie, even above
        {0x3F808001, 0x3F81}, {0x7F7FFFFF, 0x7F80}, // largest float rounds to infinity
        {0xFF800000, 0xFF80},                       // -infinity
        {0x00010000, 0x0001},                       // subnormal kept
        {0x00018000, 0x0002},                       // subnormal tie
        {0x80000000, 0x8000},                       // -0
    };
    for (const Case& c : cases) {
        EXPECT_EQ(to_bfloat16(fromBits(c.f32)).bits, c.bits) << std::hex << c.f32;
    }
    EXPECT_EQ(to_float(bfloat16_t{0x3F81}), fromBits(0x3F810000));
}

TEST(Dtype, FloatToIntegerTruncatesSaturatesAndZeroesNaN) {
    const array source({2.9f, -2.9f, 1e20f, -1e20f, NAN, 4294967296.0f}, {6});
    EXPECT_EQ(astype(source, int32).to_vector<std::int32_t>(),
              (std::vector<std::int32_t>{2, -2, INT32_MAX, INT32_MIN, 0, INT32_MAX}));
    EXPECT_EQ(astype(source, uint32).to_vector<std::uint32_t>(),
              (std::vector<std::uint32_t>{2, 0, UINT32_MAX, 0, 0, UINT32_MAX}));
    const array wide = array::from_vector<std::int64_t>({5000000000LL, -1, 7}, {3});
    EXPECT_EQ(astype(wide, int32).to_vector<std::int32_t>(),
              (std::vector<std::int32_t>{INT32_MAX, -1, 7}));
    EXPECT_EQ(astype(wide, uint32).to_vector<std::uint32_t>(),
              (std::vector<std::uint32_t>{UINT32_MAX, 0, 7}));
}

TEST(Dtype, IntegersRoundOnceToHalfFormats) {
    // 2^25 + 2^17 + 1 lies just above a bfloat16 midpoint; going through float first would land
    // on the midpoint itself and round down to 2^25.
    const array big = array::from_vector<std::int32_t>({33685505, 33685504, 2049, 2051}, {4});
    EXPECT_EQ(astype(big, bfloat16).to_vector<float>()[0], 33816576.0f);
    EXPECT_EQ(astype(big, bfloat16).to_vector<float>()[1],
              33554432.0f);                                         // the midpoint itself: to even
    EXPECT_EQ(astype(big, float16).to_vector<float>()[2], 2048.0f); // tie to even
    EXPECT_EQ(astype(big, float16).to_vector<float>()[3], 2052.0f); // tie to even (upwards)
}

TEST(Dtype, Promotion) {
    EXPECT_EQ(promote_types(float16, bfloat16), float32);
    EXPECT_EQ(promote_types(bfloat16, bfloat16), bfloat16);
    EXPECT_EQ(promote_types(int32, bfloat16), bfloat16);
    EXPECT_EQ(promote_types(uint32, int32), int64);
    EXPECT_EQ(promote_types(bool_, int32), int32);
    EXPECT_EQ(promote_types(int64, float32), float32);
}

} // namespace
} // namespace vell::tensor
