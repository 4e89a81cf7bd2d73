#pragma once

// File search for the launcher: finds, inside one folder, the files and folders whose names
// hold every word of the query, and streams their paths to the caller in batches as they are
// found. At most two searches run at once in the whole process (a shared gate, waited for in
// arrival order and left at once on cancellation). On this desktop the search is a bounded walk
// of the folder (platform::FileWalker), not an index query: the query is matched as words
// against names, never handed to a shell or a tool.

#include "VellAutomation/Search/LauncherSearchSlots.hpp"
#include "VellPlatform/FileSearch/FileWalker.hpp"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vell {

class LauncherMetadataQuery {
public:
    using Receive = std::function<Task<void>(std::vector<std::string> paths)>;

    explicit LauncherMetadataQuery(platform::FileWalker& walker,
                                   platform::FileWalkLimits limits = {});

    // The paths under `folder` whose file names hold every word of `query` (case, diacritics
    // and width ignored), in batches, one at a time. A query without words finds nothing.
    // Fails with CancellationError (no slot is kept) or `receive`'s error.
    Task<void> paths(std::string query, std::filesystem::path folder, Receive receive);

    // Whether a file name holds every word of the query. Pure.
    static bool nameMatches(std::string_view fileName, const std::vector<std::string>& words);
    // The query's words, folded as names are.
    static std::vector<std::string> queryWords(std::string_view query);

    // The gate every search of the process shares: two slots.
    static LauncherSearchSlots& slots();

private:
    platform::FileWalker& walker_;
    platform::FileWalkLimits limits_;
};

} // namespace vell
