#include "VellMac/Shell/LiveSettingsPanes.hpp"

#include "VellLocalASR/VoiceActivity/SileroVADEngine.hpp"
#include "VellModelStore/Center/ModelAvailabilityCenter.hpp"

#include "VellMac/AppModel/AppModel.hpp"
#include "VellMac/Hotkeys/HotkeyKeyMap.hpp"
#include "VellMac/SettingsPanes/GeneralSettingsPane.hpp"
#include "VellMac/SettingsPanes/ModelsSettingsPane.hpp"
#include "VellMac/SettingsPanes/PrivacySettingsPane.hpp"
#include "VellMac/SettingsPanes/ShortcutCaptureSheet.hpp"
#include "VellMac/SettingsPanes/ShortcutsSettingsPane.hpp"
#include "VellMac/SettingsPanes/StorageSettingsPane.hpp"
#include "VellMac/Shell/LiveAppModel.hpp"
#include "VellPlatform/GlobalHotkeys/GlobalHotkeys.hpp"
#include "VellPlatform/ShortcutConflicts/DesktopKeybindings.hpp"

#include <cstdlib>
#include <string_view>

namespace vell {

namespace {

bool x11Session() {
    const char* display = std::getenv("DISPLAY");
    const char* type = std::getenv("XDG_SESSION_TYPE");
    return display != nullptr && *display != '\0' &&
           (type == nullptr || std::string_view(type) != "wayland");
}

} // namespace

QWidget* makeGeneralPane(const LivePaneServices& services, QWidget* parent) {
    // No update controller in this build: the section says so. The desktop's own autostart
    // settings differ per desktop, so the pane's toggle is the way here.
    GeneralUpdatesSection updates;
    updates.unavailable = [] { return true; };
    AppModel& model = services.model;
    return new GeneralSettingsPane(
        services.model, services.settings, updates, [&model] { model.openLoginItemSettings(); },
        services.environment, parent);
}

QWidget* makeShortcutsPane(const LivePaneServices& services, QWidget* parent) {
    ShortcutConflictServices conflicts;
    conflicts.readSystemShortcuts = [] {
        return platform::makeDesktopKeybindings(
                   {.kdeShortcutsFile = platform::defaultKdeShortcutsFile()})
            ->systemShortcuts();
    };
    // A trial grab under an identifier no shortcut uses, let go at once.
    conflicts.trialRegistration = [keys = services.keys](const KeyboardShortcutBinding& binding) {
        constexpr std::uint32_t trialID = 90;
        const auto combination = HotkeyKeyMap::combination(binding);
        if (!combination) {
            return false;
        }
        auto& desktop = keys();
        const bool grabbed =
            desktop.grab(trialID, *combination) == platform::HotkeyGrabOutcome::grabbed;
        if (grabbed) {
            desktop.ungrab(trialID);
        }
        return grabbed;
    };
    return new ShortcutsSettingsPane(services.model, services.settings, conflicts,
                                     services.environment, parent);
}

QWidget* makeModelsPane(const LivePaneServices& services, QWidget* parent) {
    ModelsPageExtras extras;
    extras.vadDescriptor = SileroVADEngine::fixedDescriptor();
    extras.coupledResourcesNeedRepair = [center = services.live.center](const std::string& id) {
        return center->coupledResourcesNeedRepair(id);
    };
    return new ModelsSettingsPane(services.model, *services.live.selection,
                                  *services.live.modelStore, services.settings, extras,
                                  services.environment, parent);
}

QWidget* makeStoragePane(const LivePaneServices& services, QWidget* parent) {
    return new StorageSettingsPane(services.model, services.settings, services.manageModels,
                                   services.environment, parent);
}

QWidget* makePermissionsPane(const LivePaneServices& services, QWidget* parent) {
    return new PrivacySettingsPane(services.model, services.settings, x11Session,
                                   services.environment, parent);
}

} // namespace vell
