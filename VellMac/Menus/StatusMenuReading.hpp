#pragma once

// Reading the tray menu's state from the app model and the settings at the moment the menu
// opens. What the app model does not keep itself (the availability centre's summary and
// waiting jobs, the meeting clock's pause, the last delivery's detail) comes from the sources
// the application binds; a source not bound reads as absent. Main thread.

#include "VellMac/Menus/StatusMenuModel.hpp"

#include <functional>
#include <optional>
#include <string>

namespace vell {

class AppModel;
class AppSettings;

struct StatusMenuSources {
    std::function<std::optional<StatusMenuState::Ambient>()> ambient;
    std::function<int()> deferredJobCount;
    std::function<std::optional<bool>()> recordingClockPaused;
    std::function<std::optional<std::string>()> lastDeliveryDetail;
};

// The primary dictation shortcut's legend sentence ("hold Right Ctrl"); none without one.
std::optional<std::string> primaryShortcutSentence(const AppSettings& settings);

StatusMenuState readStatusMenuState(const AppModel& model, const AppSettings& settings,
                                    const StatusMenuSources& sources);

} // namespace vell
