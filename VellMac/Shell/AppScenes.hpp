#pragma once

// Every window the application shows, asked for by name: the main window ("main"), the single
// windows other areas provide ("onboarding", "diagnostics", "support": one each, built on first
// request and brought forward afterwards) and the settings window. vell:// links are answered
// here, within the running instance. Until the services exist the main and settings windows
// are held back and open as soon as they do. Main thread.

#include "VellMac/Shell/WindowOpener.hpp"

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <map>
#include <string>

namespace vell {

class AppContainer;
class MainWindow;
class SettingsWindow;

class AppScenes final : public WindowSystem {
public:
    AppScenes();
    ~AppScenes() override;
    AppScenes(const AppScenes&) = delete;
    AppScenes& operator=(const AppScenes&) = delete;

    // Once, when the services are built; a main window asked for before opens now.
    void setContainer(AppContainer& container);

    // The single windows of other areas by event name; each factory builds its window once.
    std::map<std::string, std::function<QWidget*()>> singleWindows;

    // Opens (or brings forward) the window of an event; unknown events open nothing.
    void open(std::string_view event);
    void showSettingsWindow();

    MainWindow* mainWindow() const;
    SettingsWindow* settingsWindow() const;
    // Whether any of the application's windows is on screen.
    bool hasVisibleWindows() const;

    bool bringForward(std::string_view identifier) override;
    void openURL(const std::string& url, std::function<void()> completion) override;
    void afterPendingEvents(std::function<void()> job) override;

private:
    void openMain();

    AppContainer* container_ = nullptr;
    bool mainRequested_ = false;
    bool settingsRequested_ = false;
    QPointer<MainWindow> main_;
    QPointer<SettingsWindow> settings_;
    std::map<std::string, QPointer<QWidget>> singles_;
};

// Where a new note window goes: a strip along the right edge of the screen's free area, from
// top to bottom, a quarter of its width (whole points) kept within 420 to 560.
QRect noteWindowFrame(const QRect& availableGeometry);

// Restores, raises and activates a window and gives the window itself the focus.
void bringWindowForward(QWidget* window);

} // namespace vell
