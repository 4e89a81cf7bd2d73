#pragma once

// The one record of launcher preferences: sources searched, folders for file search,
// quicklinks and the one used for web search, saved results and the usage of every result.
// Saved whole by the store after every change; all six fields are compared for equality.

#include "VellCore/Foundation/Date.hpp"
#include "VellCore/Foundation/URL.hpp"
#include "VellCore/Foundation/UUID.hpp"
#include "VellCore/JSON/JSONFwd.hpp"
#include "VellCore/Launcher/LauncherItem.hpp"
#include "VellCore/Launcher/LauncherQuicklink.hpp"
#include "VellCore/Launcher/LauncherSource.hpp"
#include "VellCore/Launcher/LauncherUsage.hpp"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vell {

struct LauncherSettings {
    // The defaults: every source, no folders, the default quicklinks.
    std::set<LauncherSource> sources{allLauncherSources.begin(), allLauncherSources.end()};
    // In the order the user added them.
    std::vector<URL> folders;
    // In display order.
    std::vector<LauncherQuicklink> quicklinks = LauncherQuicklink::defaults();
    std::optional<UUID> searchQuicklinkID;
    // Copies of opened results by item id, read back into the catalog.
    std::map<std::string, LauncherItem> savedItems;
    // By item id; at most 500 entries after `recordUse`.
    std::map<std::string, LauncherUsage> usage;

    // The chosen quicklink when it is enabled and takes input, else the first that is; absent
    // when none is.
    std::optional<LauncherQuicklink> searchQuicklink() const;
    // Counts one use (at most 10,000) at `date`; beyond 500 entries the least recently used
    // ones are dropped.
    void recordUse(const std::string& itemID, Date date);

    friend bool operator==(const LauncherSettings&, const LauncherSettings&) = default;
};

// "searchQuicklinkID" written only when present; every other key required (no defaults fill
// gaps); "sources" elements must be valid raw values, duplicates merge.
void encode(JSONEncoder& encoder, const LauncherSettings& settings);
void decode(const JSONDecoder& decoder, LauncherSettings& settings);

} // namespace vell
