#include "VellMac/Shell/AppScenes.hpp"

#include "VellMac/Shell/AppContainer.hpp"
#include "VellMac/Shell/LaunchRouting.hpp"
#include "VellMac/Shell/MainWindow.hpp"
#include "VellMac/Shell/SettingsWindow.hpp"
#include "VellMac/Shell/ThemeEnvironment.hpp"

#include <QApplication>
#include <QTimer>

#include <algorithm>

namespace vell {

QRect noteWindowFrame(const QRect& availableGeometry) {
    const int width = std::clamp(availableGeometry.width() / 4, 420, 560);
    return {availableGeometry.x() + availableGeometry.width() - width, availableGeometry.y(), width,
            availableGeometry.height()};
}

void bringWindowForward(QWidget* window) {
    if (window->isMinimized()) {
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    }
    window->show();
    window->raise();
    window->activateWindow();
    window->setFocus(Qt::ActiveWindowFocusReason);
}

AppScenes::AppScenes() = default;

AppScenes::~AppScenes() {
    delete main_.data();
    delete settings_.data();
    for (auto& [event, window] : singles_) {
        delete window.data();
    }
}

void AppScenes::setContainer(AppContainer& container) {
    container_ = &container;
    container.showSettingsWindow = [this] { showSettingsWindow(); };
    if (std::exchange(mainRequested_, false)) {
        openMain();
    }
    if (std::exchange(settingsRequested_, false)) {
        showSettingsWindow();
    }
}

void AppScenes::open(std::string_view event) {
    if (event == "main") {
        openMain();
        return;
    }
    const std::string name(event);
    if (auto existing = singles_.find(name); existing != singles_.end() && existing->second) {
        bringWindowForward(existing->second);
        return;
    }
    const auto factory = singleWindows.find(name);
    if (factory == singleWindows.end() || !factory->second) {
        return;
    }
    QWidget* window = factory->second();
    if (window == nullptr) {
        return;
    }
    singles_[name] = window;
    bringWindowForward(window);
}

void AppScenes::openMain() {
    if (container_ == nullptr) {
        mainRequested_ = true;
        return;
    }
    if (!main_) {
        main_ = new MainWindow(*container_);
        vellThemed(main_, container_->theme);
    }
    bringWindowForward(main_);
}

void AppScenes::showSettingsWindow() {
    if (container_ == nullptr) {
        settingsRequested_ = true;
        return;
    }
    if (!settings_) {
        settings_ = new SettingsWindow(*container_);
        vellThemed(settings_, container_->theme);
    }
    bringWindowForward(settings_);
}

MainWindow* AppScenes::mainWindow() const {
    return main_;
}

SettingsWindow* AppScenes::settingsWindow() const {
    return settings_;
}

bool AppScenes::hasVisibleWindows() const {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && !window->isMinimized() && window->windowType() != Qt::ToolTip &&
            window->windowType() != Qt::Popup) {
            return true;
        }
    }
    return false;
}

bool AppScenes::bringForward(std::string_view identifier) {
    const QString name = QString::fromUtf8(identifier.data(), static_cast<int>(identifier.size()));
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() != name) {
            continue;
        }
        // A closed window that deletes itself is on its way out.
        if (!window->isVisible() && !window->isMinimized() &&
            window->testAttribute(Qt::WA_DeleteOnClose)) {
            continue;
        }
        bringWindowForward(window);
        return true;
    }
    return false;
}

void AppScenes::openURL(const std::string& url, std::function<void()> completion) {
    if (const auto event = sceneEvent(url)) {
        open(*event);
    }
    if (completion) {
        completion();
    }
}

void AppScenes::afterPendingEvents(std::function<void()> job) {
    QTimer::singleShot(0, qApp, std::move(job));
}

} // namespace vell
