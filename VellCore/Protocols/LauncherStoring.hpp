#pragma once

// Where the launcher's settings and history are kept. Conformer: an actor (the database
// store). Every operation is async, runs on the conformer's executor and may fail with the
// conformer's own error. No defaults.

#include "VellCore/Concurrency/Task.hpp"
#include "VellCore/Launcher/LauncherHistoryEntry.hpp"
#include "VellCore/Launcher/LauncherSettings.hpp"
#include "VellCore/Protocols/Actor.hpp"

#include <optional>
#include <vector>

namespace vell {

class LauncherStoring : public virtual Actor {
public:
    // Absent until settings were first saved.
    virtual Task<std::optional<LauncherSettings>> launcherSettings() = 0;
    virtual Task<void> saveLauncherSettings(LauncherSettings settings) = 0;
    virtual Task<std::vector<LauncherHistoryEntry>> launcherHistory() = 0;
    // Saves one entry.
    virtual Task<void> saveLauncherHistory(LauncherHistoryEntry entry) = 0;
    // Removes every entry.
    virtual Task<void> deleteLauncherHistory() = 0;
};

} // namespace vell
