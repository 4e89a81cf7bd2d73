#pragma once

// Listing applications, shortcuts and files for the launcher. A plain interface: any
// conformer (the desktop discovery). Every operation is async.
//
// A conformer that supplies the plain file search and not the progressive one brings the
// default back into its own scope with `using LauncherDiscovering::files;`.

#include "VellCore/Concurrency/Task.hpp"
#include "VellCore/Foundation/URL.hpp"
#include "VellCore/Launcher/LauncherItem.hpp"
#include "VellCore/Launcher/LauncherSearchResponse.hpp"
#include "VellCore/Launcher/LauncherUsage.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vell {

class LauncherDiscovering {
public:
    // Receives an intermediate response of a progressive search; the search awaits it before
    // it goes on. May be invoked from any thread.
    using UpdateHandler = std::function<Task<void>(LauncherSearchResponse)>;

    virtual ~LauncherDiscovering() = default;

    // The applications the launcher can open. Can fail.
    virtual Task<std::vector<LauncherItem>> applications() = 0;
    // The recorded use of those applications, by key. Cannot fail. Default: an empty map,
    // whatever the items.
    virtual Task<std::map<std::string, LauncherUsage>>
    applicationUse(std::vector<LauncherItem> items);
    // The shortcuts the launcher can run. Can fail.
    virtual Task<std::vector<LauncherItem>> shortcuts() = 0;
    // The files found for `query` in `folders`, of `fileExtension` when given. Can fail.
    virtual Task<LauncherSearchResponse> files(std::string query, std::vector<URL> folders,
                                               std::optional<std::string> fileExtension) = 0;
    // The progressive form: at most `limit` results wanted, intermediate responses handed to
    // `onUpdate` while the search runs. Can fail. Default: the plain search once, `limit`
    // ignored; on failure its error unchanged and `onUpdate` never called, otherwise
    // `onUpdate` awaited once with the response, which is then returned.
    virtual Task<LauncherSearchResponse> files(std::string query, std::vector<URL> folders,
                                               std::optional<std::string> fileExtension,
                                               std::int64_t limit, UpdateHandler onUpdate);
};

} // namespace vell
