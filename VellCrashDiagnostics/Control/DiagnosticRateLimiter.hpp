#pragma once

// Admission of error reports: at most 10 in any rolling hour, and the same failure at most once
// in any 600 seconds. A refused failure is not recorded and does not count. Memory only.

#include "VellCore/Diagnostics/DiagnosticFailure.hpp"

#include <vector>

namespace vell {

struct DiagnosticRateLimiter {
    struct Entry {
        DiagnosticFailure failure;
        double time;
    };

    static constexpr double window = 3600;
    static constexpr std::size_t maximumPerWindow = 10;
    static constexpr double repeatInterval = 600;

    // Oldest first.
    std::vector<Entry> history;

    // Whether `failure` may be sent at `now` (seconds); records it when it may.
    bool admit(const DiagnosticFailure& failure, double now);
};

} // namespace vell
