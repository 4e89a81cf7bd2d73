#include "VellCore/Protocols/LauncherDiscovering.hpp"

namespace vell {

Task<std::map<std::string, LauncherUsage>>
LauncherDiscovering::applicationUse(std::vector<LauncherItem>) {
    co_return std::map<std::string, LauncherUsage>();
}

Task<LauncherSearchResponse> LauncherDiscovering::files(std::string query, std::vector<URL> folders,
                                                        std::optional<std::string> fileExtension,
                                                        std::int64_t, UpdateHandler onUpdate) {
    LauncherSearchResponse response =
        co_await files(std::move(query), std::move(folders), std::move(fileExtension));
    if (onUpdate) {
        co_await onUpdate(response);
    }
    co_return response;
}

} // namespace vell
