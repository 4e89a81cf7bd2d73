#pragma once

// The main window: a sidebar listing the six sections in two groups, with Settings and Support
// & Feedback in its footer, beside the page of the selected section. It carries the identifier
// the window opener finds it by, keeps its frame and the sidebar's collapsed state across
// launches, and switches section on "VellSelectSection". Every new main window starts on
// Dictation. Main thread.

#include "VellMac/Shell/Sections.hpp"

#include <QWidget>

#include <map>
#include <optional>
#include <string>

class QListWidget;
class QMenuBar;
class QSplitter;
class QStackedWidget;

namespace vell {

class AppContainer;
class SidebarSettingsRow;

namespace SettingsKeys {
inline constexpr std::string_view sidebarCollapsed = "sidebarCollapsed";
inline constexpr std::string_view mainWindowFrame = "VellMainWindow";
} // namespace SettingsKeys

class MainWindow final : public QWidget {
public:
    explicit MainWindow(AppContainer& container, QWidget* parent = nullptr);
    ~MainWindow() override;

    AppSection selection() const { return selection_; }
    void select(AppSection section);
    // "VellSelectSection": only the exact title of a section changes the selection.
    void handleSelectSection(const std::optional<std::string>& object);

    bool sidebarCollapsed() const { return sidebarCollapsed_; }
    void setSidebarCollapsed(bool collapsed);

    // The page shown now; pages are built when their section is first shown.
    QWidget* currentPage() const;
    QListWidget* sidebarList() const { return list_; }
    SidebarSettingsRow* settingsRow() const { return settingsRow_; }
    // The window's menu bar, which the application's main menu fills.
    QMenuBar* menuBar() const { return menuBar_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* makeSidebar();
    QWidget* pageFor(AppSection section);
    void saveFrame();

    AppContainer& container_;
    AppSection selection_ = AppSection::dictation;
    bool sidebarCollapsed_ = false;
    QSplitter* split_;
    QWidget* sidebar_ = nullptr;
    QListWidget* list_ = nullptr;
    SidebarSettingsRow* settingsRow_ = nullptr;
    QStackedWidget* detail_;
    std::map<AppSection, QWidget*> pages_;
    QMenuBar* menuBar_ = nullptr;
};

// The page shown for a section whose page is not given: the section's title over an empty page
// on the page ground.
QWidget* makePlaceholderPage(std::string title, AppContainer& container, QWidget* parent);

} // namespace vell
