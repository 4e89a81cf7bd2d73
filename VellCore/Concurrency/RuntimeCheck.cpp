#include "VellCore/Concurrency/RuntimeCheck.hpp"

#include <exception>
#include <stdexcept>
#include <syslog.h>

namespace vell::detail {

void runtimeInvariantFailed(const std::string& message) noexcept {
    ::syslog(LOG_CRIT, "concurrency runtime: %s", message.c_str());
    try {
        throw std::logic_error(message);
    } catch (...) {
        std::terminate();
    }
}

} // namespace vell::detail
