#include "VellCrashDiagnostics/Control/DiagnosticRateLimiter.hpp"

#include <algorithm>

namespace vell {

bool DiagnosticRateLimiter::admit(const DiagnosticFailure& failure, double now) {
    std::erase_if(history, [now](const Entry& entry) { return now - entry.time >= window; });
    if (history.size() >= maximumPerWindow) {
        return false;
    }
    const bool repeated = std::any_of(history.begin(), history.end(), [&](const Entry& entry) {
        return entry.failure == failure && now - entry.time < repeatInterval;
    });
    if (repeated) {
        return false;
    }
    history.push_back(Entry{failure, now});
    return true;
}

} // namespace vell
