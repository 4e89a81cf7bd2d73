#include "VellMac/Shell/SettingsNavigation.hpp"

#include "VellMac/Settings/SettingsStore.hpp"

namespace vell {

SettingsNavigation::SettingsNavigation(SettingsStore& store)
    : store_(store),
      selection_(settingsSectionFromStoredValue(settingsText(store, SettingsKeys::settingsLastPane))
                     .value_or(SettingsSection::general)) {}

void SettingsNavigation::select(SettingsSection section) {
    try {
        store_.set(SettingsKeys::settingsLastPane, std::string(rawValue(section)));
    } catch (const SettingsWriteError&) {
        // The store keeps the value in memory and the next write saves it.
    }
    selection_.set(section);
}

} // namespace vell
