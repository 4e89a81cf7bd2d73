#include "VellTensor/Ops/Random.hpp"

#include "VellTensor/Core/TensorError.hpp"
#include "VellTensor/Ops/Ops.hpp"

#include <cmath>
#include <mutex>

namespace vell::tensor::random {

namespace {

std::mutex globalMutex;
Key globalKey{0x853c49e6748fea9bULL};

// splitmix64: small, fast, and good enough for test data and benchmark weights.
std::uint64_t next(Key& k) {
    std::uint64_t z = (k.state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

double unit(Key& k) {
    return static_cast<double>(next(k) >> 11) * 0x1.0p-53;
}

template <typename Fill> array draw(const Shape& shape, Dtype dtype, Key* key, Fill fill) {
    std::vector<float> values(static_cast<std::size_t>(shape_size(shape)));
    if (key) {
        for (float& v : values)
            v = fill(*key);
    } else {
        std::lock_guard lock(globalMutex);
        for (float& v : values)
            v = fill(globalKey);
    }
    return array(values, shape, dtype);
}

} // namespace

void seed(std::uint64_t value) {
    std::lock_guard lock(globalMutex);
    globalKey.state = value;
}

Key key(std::uint64_t seed) {
    return Key{seed};
}

array uniform(float low, float high, const Shape& shape, Dtype dtype, Key* key) {
    return draw(shape, dtype, key,
                [&](Key& k) { return static_cast<float>(low + (high - low) * unit(k)); });
}

array normal(const Shape& shape, Dtype dtype, float mean, float stddev, Key* key) {
    return draw(shape, dtype, key, [&](Key& k) {
        // Box-Muller; 1 − u keeps the logarithm finite.
        const double u = 1.0 - unit(k);
        const double v = unit(k);
        return static_cast<float>(mean + stddev * std::sqrt(-2.0 * std::log(u)) *
                                             std::cos(2.0 * M_PI * v));
    });
}

array randint(std::int64_t low, std::int64_t high, const Shape& shape, Dtype dtype, Key* key) {
    if (high <= low)
        throw TensorError("randint needs low < high");
    const auto span = static_cast<std::uint64_t>(high - low);
    std::vector<std::int64_t> values(static_cast<std::size_t>(shape_size(shape)));
    auto fill = [&](Key& k) {
        for (auto& v : values)
            v = low + static_cast<std::int64_t>(next(k) % span);
    };
    if (key) {
        fill(*key);
    } else {
        std::lock_guard lock(globalMutex);
        fill(globalKey);
    }
    return astype(array::from_vector(values, shape), dtype);
}

array categorical(const array& logits, int axis, Key* key) {
    const int ax = normalize_axis(axis, logits.ndim());
    const array probabilities =
        contiguous(astype(swapaxes(softmax(astype(logits, float32), ax), ax, -1), float32));
    const std::int64_t n = probabilities.shape().back();
    if (n == 0)
        throw TensorError("categorical needs at least one category");
    const std::int64_t rows = probabilities.size() / n;
    std::vector<std::uint32_t> picks(static_cast<std::size_t>(rows));
    const float* p = probabilities.data<float>();
    auto drawAll = [&](Key& k) {
        for (std::int64_t r = 0; r < rows; ++r) {
            const double u = unit(k);
            double running = 0;
            std::int64_t chosen = -1;
            for (std::int64_t i = 0; i < n; ++i) {
                if (p[r * n + i] <= 0.0f)
                    continue;
                running += p[r * n + i];
                chosen = i; // the last category with weight absorbs rounding at the top end
                if (u < running)
                    break;
            }
            if (chosen < 0)
                throw TensorError("categorical: a row has no category with positive probability");
            picks[static_cast<std::size_t>(r)] = static_cast<std::uint32_t>(chosen);
        }
    };
    if (key) {
        drawAll(*key);
    } else {
        std::lock_guard lock(globalMutex);
        drawAll(globalKey);
    }
    Shape shape = logits.shape();
    shape.erase(shape.begin() + ax);
    return array::from_vector(picks, shape);
}

} // namespace vell::tensor::random
