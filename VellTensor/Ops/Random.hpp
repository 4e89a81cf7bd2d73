#pragma once

#include "VellTensor/Core/Array.hpp"

#include <cstdint>

namespace vell::tensor::random {

// The generator the helpers below draw from when no key is given; reseeding makes runs
// repeatable. Thread-safe.
void seed(std::uint64_t value);

// An explicit generator state for reproducible draws independent of the global one.
struct Key {
    std::uint64_t state;
};
Key key(std::uint64_t seed);

array uniform(float low, float high, const Shape& shape, Dtype dtype = float32, Key* key = nullptr);
array normal(const Shape& shape, Dtype dtype = float32, float mean = 0.0f, float stddev = 1.0f,
             Key* key = nullptr);
// Uniform integers in [low, high).
array randint(std::int64_t low, std::int64_t high, const Shape& shape, Dtype dtype = int32,
              Key* key = nullptr);

// One index per row drawn with probability softmax(logits) along `axis` (uint32, that axis
// removed).
array categorical(const array& logits, int axis = -1, Key* key = nullptr);

} // namespace vell::tensor::random
