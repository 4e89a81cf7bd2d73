#pragma once

// The settings window: nine panes in tabs, one per settings section, on a fixed 760 by 460
// point tab view. The selected tab follows the settings navigation both ways, so the window
// opens on the pane last shown and a pane's own action (Notetaker's "connections", Storage's
// "manage models") switches the tab. Main thread.

#include "VellMac/Shell/Sections.hpp"

#include <QWidget>

#include <map>

class QAbstractButton;
class QButtonGroup;
class QStackedWidget;

namespace vell {

class AppContainer;

class SettingsWindow final : public QWidget {
public:
    explicit SettingsWindow(AppContainer& container, QWidget* parent = nullptr);
    ~SettingsWindow() override;

    SettingsSection selection() const { return shown_; }
    // The tab of a section: a checkable button showing its symbol over its title.
    QAbstractButton* tab(SettingsSection section) const { return tabs_.at(section); }
    // The 760 by 460 point area the panes are shown in.
    QStackedWidget* panes() const { return stack_; }
    // The pane of a section (built when its tab is first shown).
    QWidget* pane(SettingsSection section);

protected:
    void changeEvent(QEvent* event) override;

private:
    void showTab(SettingsSection section);
    void refreshIcons();

    AppContainer& container_;
    QButtonGroup* group_;
    QStackedWidget* stack_;
    std::map<SettingsSection, QAbstractButton*> tabs_;
    std::map<SettingsSection, QWidget*> slots_;
    std::map<SettingsSection, QWidget*> panes_;
    SettingsSection shown_ = SettingsSection::general;
};

} // namespace vell
