#pragma once

#include "VellTensor/Ops/Kernels.hpp"
#include "VellTensor/Ops/Ops.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace vell::tensor::testing {

// Deterministic uniform values in [lo, hi).
inline std::vector<float> randomValues(std::size_t count, std::uint32_t seed, float lo = -1.0f,
                                       float hi = 1.0f) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> distribution(lo, hi);
    std::vector<float> values(count);
    for (float& v : values)
        v = distribution(generator);
    return values;
}

inline array randomArray(const Shape& shape, std::uint32_t seed, float lo = -1.0f,
                         float hi = 1.0f) {
    return array(randomValues(static_cast<std::size_t>(shape_size(shape)), seed, lo, hi), shape);
}

// Row-major flat index of a multi-index.
inline std::int64_t flatIndex(const Shape& shape, const std::vector<std::int64_t>& index) {
    std::int64_t flat = 0;
    for (std::size_t d = 0; d < shape.size(); ++d)
        flat = flat * shape[d] + index[d];
    return flat;
}

inline ::testing::AssertionResult allClose(const array& actual, const std::vector<float>& expected,
                                           const Shape& expectedShape, float tolerance = 1e-5f) {
    if (actual.shape() != expectedShape) {
        return ::testing::AssertionFailure()
               << "shape " << shape_string(actual.shape()) << " != " << shape_string(expectedShape);
    }
    const std::vector<float> values = actual.to_vector<float>();
    for (std::size_t i = 0; i < values.size(); ++i) {
        const float scale = std::max(1.0f, std::fabs(expected[i]));
        const bool bothNaN = std::isnan(values[i]) && std::isnan(expected[i]);
        if (!bothNaN && !(std::fabs(values[i] - expected[i]) <= tolerance * scale)) {
            return ::testing::AssertionFailure()
                   << "element " << i << ": " << values[i] << " != " << expected[i];
        }
    }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult allClose(const array& actual, const array& expected,
                                           float tolerance = 1e-5f) {
    return allClose(actual, expected.to_vector<float>(), expected.shape(), tolerance);
}

// Keeps the kernels to vectors `bits` wide (512, 256 or 0 for the portable ones) while it
// lives, then gives them every width again, also when an assertion ends the test early: the
// tests after it never run on narrower kernels by accident.
class VectorWidthLimit {
public:
    explicit VectorWidthLimit(int bits) { detail::limit_vector_width(bits); }
    ~VectorWidthLimit() { detail::limit_vector_width(512); }
    VectorWidthLimit(const VectorWidthLimit&) = delete;
    VectorWidthLimit& operator=(const VectorWidthLimit&) = delete;
};

} // namespace vell::tensor::testing
