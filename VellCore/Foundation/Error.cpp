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

std::string errorMessage(const std::exception_ptr& error, const char* fallback) {
    if (!error) {
        return fallback;
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return fallback;
    }
}

} // namespace vell
