#pragma once

// The tray item (the desktop's status notifier, or the older embedded tray where that is all
// the panel offers) and its menu. The menu is built again from the app model's state each time
// it is about to open, so its titles and enabled states are always those of that moment; the
// tooltip and the item's visibility follow their published values at any time. Actions run the
// closures the application binds; one that does not fit the state when chosen does nothing.
// One per process. Main thread.

#include "VellMac/AppModel/PublishedProperty.hpp"
#include "VellMac/Menus/StatusMenuModel.hpp"

#include <QObject>

#include <functional>
#include <string>

class QMenu;
class QSystemTrayIcon;
class QIcon;

namespace vell {

class StatusItemController final : public QObject {
    Q_OBJECT
public:
    struct Actions {
        // A hands-free dictation: the Fn/Globe gesture state reset, then recording begun
        // without a held activation, with auto-insert, locked, without the release rescue.
        std::function<void()> beginHandsFreeDictation;
        std::function<void()> stopAndProcess;
        std::function<void(const std::string&)> copyTranscript;
        std::function<void()> toggleMeetingCapture;
        std::function<void()> toggleMeetingPause;
        std::function<void()> openMainWindow;
        std::function<void()> openSettings;
        std::function<void()> openSupport;
        // The application's termination road.
        std::function<void()> quit;
    };

    // `readState` reads the app model and settings at the moment the menu opens.
    // `listenerStatus` and `showIcon` (the app model's and the settings' published values) must
    // outlive the controller.
    StatusItemController(std::function<StatusMenuState()> readState, Actions actions,
                         PublishedProperty<HotkeyListenerStatus>& listenerStatus,
                         PublishedProperty<bool>& showIcon, QObject* parent = nullptr);
    ~StatusItemController() override;

    QMenu* menu() const { return menu_; }
    QSystemTrayIcon* trayIcon() const { return tray_; }
    // The status-menu calendar entries for the moment the menu opens (none: no section).
    void setCalendarItems(std::function<std::vector<StatusMenuItem>()> calendarItems) {
        calendarItems_ = std::move(calendarItems);
    }
    // Builds the menu again from the current state (also what opening it does).
    void rebuildMenu();

    // The icon: "VellStatusTemplate.png" from the packaged artwork when it loads, else the
    // waveform symbol. Panels here do not tint template images and may be light or dark, so the
    // symbol is drawn white on a dark rounded tile that reads on either.
    static QIcon statusIcon();

private:
    void perform(StatusMenuAction action);

    std::function<StatusMenuState()> readState_;
    std::function<std::vector<StatusMenuItem>()> calendarItems_;
    Actions actions_;
    QMenu* menu_ = nullptr;
    QSystemTrayIcon* tray_ = nullptr;
};

} // namespace vell
