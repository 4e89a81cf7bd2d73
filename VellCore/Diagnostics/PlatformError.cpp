#include "VellCore/Diagnostics/PlatformError.hpp"

#include <system_error>

namespace vell {

PlatformError::PlatformError(std::string domain, std::int64_t code, std::string message)
    : Error(std::move(message)), domain_(std::move(domain)), code_(code) {}

std::optional<PlatformErrorView> platformErrorView(const std::exception& error) {
    if (const auto* platform = dynamic_cast<const PlatformError*>(&error)) {
        return PlatformErrorView{platform->domain(), platform->code()};
    }
    if (const auto* system = dynamic_cast<const std::system_error*>(&error)) {
        const std::error_category& category = system->code().category();
        if (category == std::generic_category() || category == std::system_category()) {
            return PlatformErrorView{std::string(PlatformError::errnoDomain),
                                     system->code().value()};
        }
    }
    return std::nullopt;
}

} // namespace vell
