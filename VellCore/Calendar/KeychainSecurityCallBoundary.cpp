#include "VellCore/Calendar/KeychainSecurityCallBoundary.hpp"

namespace vell {

std::mutex& KeychainSecurityCallBoundary::lock() {
    // Never destroyed, so a secret-store call made while the process exits still finds it.
    static std::mutex* const mutex = new std::mutex;
    return *mutex;
}

} // namespace vell
