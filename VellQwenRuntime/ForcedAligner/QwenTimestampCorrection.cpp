#include "VellQwenRuntime/ForcedAligner/QwenTimestampCorrection.hpp"

#include "VellQwenRuntime/WeightLoading/QwenAlignmentError.hpp"

#include <algorithm>
#include <optional>

namespace vell::QwenTimestampCorrection {

namespace {

// The indexes of the earliest longest non-decreasing subsequence.
std::vector<bool> keptIndexes(const std::vector<std::int64_t>& classes) {
    const std::size_t n = classes.size();
    std::vector<std::size_t> length(n, 1);
    std::vector<std::optional<std::size_t>> parent(n);
    for (std::size_t i = 1; i < n; ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            if (classes[j] <= classes[i] && length[j] + 1 > length[i]) {
                length[i] = length[j] + 1;
                parent[i] = j;
            }
        }
    }
    const auto end =
        static_cast<std::size_t>(std::max_element(length.begin(), length.end()) - length.begin());
    std::vector<bool> kept(n, false);
    for (std::optional<std::size_t> at = end; at; at = parent[*at])
        kept[*at] = true;
    return kept;
}

} // namespace

std::vector<std::int64_t> correct(const std::vector<std::int64_t>& classes) {
    const std::size_t n = classes.size();
    if (n == 0)
        return {};
    const std::vector<bool> kept = keptIndexes(classes);

    const auto anomalies = static_cast<std::size_t>(std::count(kept.begin(), kept.end(), false));
    const std::size_t allowed = n <= 19 ? 2 : n / 10;
    if (anomalies > allowed)
        throw QwenAlignmentError::invalidInput();

    std::vector<std::int64_t> result = classes;
    std::size_t j = 0;
    while (j < n) {
        if (kept[j]) {
            ++j;
            continue;
        }
        std::size_t k = j;
        while (k < n && !kept[k])
            ++k;
        const std::size_t run = k - j;
        if (run > 2)
            throw QwenAlignmentError::invalidInput();
        // Runs are maximal, so both neighbours (where they exist) are kept entries. There is
        // always one: the kept chain is never empty.
        const bool hasLeft = j > 0, hasRight = k < n;
        const std::int64_t left = hasLeft ? result[j - 1] : 0;
        const std::int64_t right = hasRight ? classes[k] : 0;
        for (std::size_t t = 0; t < run; ++t) {
            if (hasLeft && hasRight) {
                result[j + t] = run - t < t + 1 ? right : left;
            } else {
                result[j + t] = hasLeft ? left : right;
            }
        }
        j = k;
    }
    return result;
}

} // namespace vell::QwenTimestampCorrection
