#pragma once

// The settings window's selected pane, remembered across launches under "settingsLastPane".
// One per process; it outlives the settings window. Main thread only.

#include "VellCore/Concurrency/Published.hpp"
#include "VellMac/Shell/Sections.hpp"

#include <functional>

namespace vell {

class SettingsStore;

namespace SettingsKeys {
inline constexpr std::string_view settingsLastPane = "settingsLastPane";
}

class SettingsNavigation {
public:
    // Reads the stored pane (General when none is recognised); writes nothing.
    explicit SettingsNavigation(SettingsStore& store);

    SettingsSection selection() const { return selection_.value(); }
    // Every assignment, also of the current pane, is stored, then published. A failed write is
    // left to the store (the pane stays selected for this run).
    void select(SettingsSection section);
    // Gets every later selection.
    Subscription subscribe(std::function<void(const SettingsSection&)> changed) {
        return selection_.subscribe(std::move(changed));
    }

    // Selects the destination's pane (the current one for `current`), stored as every selection.
    void open(SettingsDestination destination) { select(paneFor(destination, selection())); }

private:
    SettingsStore& store_;
    Published<SettingsSection> selection_;
};

} // namespace vell
