#include "VellMac/Shell/AppContainer.hpp"

#include "VellMac/Shell/SettingsNavigation.hpp"

namespace vell {

AppContainer::AppContainer(std::shared_ptr<AppModel> model, AppSettings& settings,
                           SettingsStore& defaults, SettingsNavigation& settingsNavigation,
                           WindowOpener& windowOpener, ThemeEnvironment& theme)
    : model(std::move(model)), settings(settings), defaults(defaults),
      settingsNavigation(settingsNavigation), windowOpener(windowOpener), theme(theme) {}

void AppContainer::openSettings(SettingsDestination destination) {
    settingsNavigation.open(destination);
    showSettings();
}

void AppContainer::showSettings() {
    if (showSettingsWindow) {
        showSettingsWindow();
    }
}

} // namespace vell
