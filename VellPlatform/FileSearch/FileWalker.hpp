#pragma once

// Finding files by name in a user's folders: on this desktop a bounded, cancellable walk of the
// folder (there is no metadata index to ask). Hidden entries and system folders are skipped,
// symbolic links are not followed, and the walk stops at its depth, count and time limits.
// `walk` runs on the blocking-work pool; any thread may call it.

#include "VellCore/Concurrency/Task.hpp"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vell::platform {

struct FileWalkLimits {
    // How many folder levels below the searched folder are entered.
    int maximumDepth = 8;
    // How many entries are looked at in all.
    std::size_t maximumEntries = 50000;
    // How long the walk may take, in seconds.
    double maximumSeconds = 3.0;
};

class FileWalker {
public:
    using Receive = std::function<Task<void>(std::vector<std::string> paths)>;
    // Whether an entry's file name is wanted.
    using Matches = std::function<bool(std::string_view fileName)>;

    virtual ~FileWalker() = default;

    // Hands the paths of the matching files and folders below `folder` to `receive` in batches,
    // in walk order, one batch at a time. Returns when the walk is complete or a limit is
    // reached; throws CancellationError when cancelled, and `receive`'s error.
    virtual Task<void> walk(std::filesystem::path folder, Matches matches, FileWalkLimits limits,
                            Receive receive) = 0;
};

// The walk over the file system.
class LinuxFileWalker final : public FileWalker {
public:
    Task<void> walk(std::filesystem::path folder, Matches matches, FileWalkLimits limits,
                    Receive receive) override;
};

} // namespace vell::platform
