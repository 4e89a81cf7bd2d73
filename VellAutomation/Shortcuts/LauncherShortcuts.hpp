#pragma once

// The launcher's door to the user's shortcuts: lists them as launcher items by running the
// Shortcuts tool and parsing its listing (a name, then the identifier in parentheses, one per
// line), and runs one by its identifier. No state and no cache. This desktop has no Shortcuts
// tool: both calls fail with "Apple Shortcuts is not available on this system.", so the launcher
// shows the source as unavailable.
//
// An actor whose calls do not hold it while the tool runs.

#include "VellCore/Concurrency/SerialExecutor.hpp"
#include "VellCore/Concurrency/Task.hpp"
#include "VellCore/Foundation/UUID.hpp"
#include "VellCore/Launcher/LauncherItem.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace vell {

class LauncherShortcuts {
public:
    // `tool`: the Shortcuts tool's path.
    explicit LauncherShortcuts(std::string tool = "/usr/bin/shortcuts");

    // Every shortcut as a launcher item, in listing order, each identifier once. Fails with the
    // child-process failures (a missing tool: ProcessLaunchError), or the record reader's.
    Task<std::vector<LauncherItem>> list();
    // Runs the shortcut and waits for it; its output is not used. A failure but cancellation
    // comes back as CommandError with " Check the target before retrying; actions may already
    // have occurred." added.
    Task<void> run(UUID identifier);

    // The items of a listing text; lines of another shape are skipped. Pure.
    static std::vector<LauncherItem> parseList(std::string_view listing);

private:
    Task<std::string> invoke(std::vector<std::string> arguments);

    std::string tool_;
    SerialExecutor executor_;
};

} // namespace vell
