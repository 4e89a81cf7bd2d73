#pragma once

// The small rows of the main window's sidebar and status lines: one section of the sidebar list
// (its title, its orb or symbol, the Launcher's "Beta" badge), the footer's Settings and
// Support & Feedback buttons, and the line shown while a local model is being prepared. Main
// thread.

#include "VellDesign/Theme/Theme.hpp"
#include "VellMac/Shell/Sections.hpp"
#include "VellModelStore/Summary/PreparationSummary.hpp"

#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QAbstractButton;

namespace vell {

// The sidebar icon size the desktop asks for.
enum class SidebarRowSize { small, medium, large };
// 13, 15 or 18 points.
double sidebarOrbSide(SidebarRowSize size);

struct SidebarRowContent {
    std::string title;
    // The trailing "Beta" of the Launcher.
    bool showsBeta = false;
    std::string accessibilityLabel;
    // The orb's product under the orb theme for the products group; else the symbol is drawn.
    std::optional<design::VellProduct> orb;
    std::string symbol;
    friend bool operator==(const SidebarRowContent&, const SidebarRowContent&) = default;
};
SidebarRowContent sidebarRowContent(AppSection section, design::AppTheme theme);

// Draws the sidebar list's rows from the section stored in each item (Qt::UserRole holds the
// section's index in declaration order). The list's selection highlight marks the selected row.
class SidebarRowDelegate final : public QStyledItemDelegate {
public:
    SidebarRowDelegate(const design::DesignEnvironment& environment, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const design::DesignEnvironment& environment_;
};

// "Settings" (opens the settings on the pane last shown) and the Support & Feedback square.
class SidebarSettingsRow final : public QWidget {
public:
    SidebarSettingsRow(std::function<void(SettingsDestination)> openSettings,
                       std::function<void()> openSupport, QWidget* parent = nullptr);
    QAbstractButton* settingsButton() const { return settings_; }
    QAbstractButton* supportButton() const { return support_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refreshIcons();
    QAbstractButton* settings_;
    QAbstractButton* support_;
};

// What the preparation line shows.
struct AmbientPreparationContent {
    std::string symbol;
    std::string headline;
    std::string detail;
    enum class Trailing { failed, progressBar, spinner } trailing = Trailing::spinner;
    std::optional<double> fraction;
    friend bool operator==(const AmbientPreparationContent&,
                           const AmbientPreparationContent&) = default;
};
AmbientPreparationContent ambientPreparationContent(const PreparationSummary& summary);

class AmbientPreparationRow final : public QWidget {
public:
    AmbientPreparationRow(const PreparationSummary& summary,
                          const design::DesignEnvironment& environment, QWidget* parent = nullptr);
    const AmbientPreparationContent& content() const { return content_; }

private:
    AmbientPreparationContent content_;
};

} // namespace vell
