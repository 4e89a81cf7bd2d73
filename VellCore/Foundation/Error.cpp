#include "VellCore/Foundation/Error.hpp"

namespace vell {

CancellationError::CancellationError() : Error("The operation was cancelled.") {}

bool isCancellation(const std::exception_ptr& error) noexcept {
    if (!error) {
        return false;
    }
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace vell
