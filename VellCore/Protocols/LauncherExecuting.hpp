#pragma once

// Opening, revealing or copying the path of a launcher item. An object interface: callers keep
// the one instance.

#include "VellCore/Concurrency/Task.hpp"
#include "VellCore/Launcher/LauncherAction.hpp"
#include "VellCore/Launcher/LauncherItem.hpp"
#include "VellCore/Launcher/LauncherQuicklink.hpp"

#include <vector>

namespace vell {

class LauncherExecuting {
public:
    virtual ~LauncherExecuting() = default;

    // Carries out `action` on `item`. An item that refers to a quicklink is looked up in
    // `quicklinks` by identifier and used only when that quicklink is enabled. Can fail.
    virtual Task<void> execute(LauncherItem item, LauncherAction action,
                               std::vector<LauncherQuicklink> quicklinks) = 0;
};

} // namespace vell
