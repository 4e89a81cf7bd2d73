#pragma once

// The rotary embedding of one position as the decode steps apply it in place: the cosines and
// sines the array operation computes for the same position.

#include <cmath>
#include <cstdint>
#include <vector>

namespace vell::detail {

class RotaryAngles {
public:
    // Angles of `position` for heads of `dims` values; the storage is kept for the next call.
    void set(std::int64_t dims, float base, std::int64_t position) {
        const std::int64_t half = dims / 2;
        cosines_.resize(static_cast<std::size_t>(half));
        sines_.resize(static_cast<std::size_t>(half));
        for (std::int64_t j = 0; j < half; ++j) {
            const auto inverse =
                static_cast<float>(std::pow(double(base), -2.0 * double(j) / double(dims)));
            const float angle = static_cast<float>(position) * inverse;
            cosines_[static_cast<std::size_t>(j)] = std::cos(angle);
            sines_[static_cast<std::size_t>(j)] = std::sin(angle);
        }
    }

    // Rotates the two halves of one head.
    void apply(float* head, std::int64_t dims) const {
        const std::int64_t half = dims / 2;
        for (std::int64_t j = 0; j < half; ++j) {
            const auto at = static_cast<std::size_t>(j);
            const float a = head[j], b = head[j + half];
            head[j] = a * cosines_[at] - b * sines_[at];
            head[j + half] = a * sines_[at] + b * cosines_[at];
        }
    }

private:
    std::vector<float> cosines_, sines_;
};

} // namespace vell::detail
