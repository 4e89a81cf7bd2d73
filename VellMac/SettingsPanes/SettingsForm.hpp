#pragma once

// The grouped form every settings pane is drawn in: a scrolling column of sections, each an
// optional header, a rounded card of labelled rows and an optional footer, in the colours of the
// design environment. Panes rebuild their sections from their presentation whenever what they
// show changes; the scroll position survives a rebuild. Main thread.

#include "VellDesign/Theme/Theme.hpp"
#include "VellMac/SettingsPanes/ModelsPresentation.hpp"

#include <QScrollArea>
#include <QString>

#include <functional>
#include <vector>

class QLabel;
class QPushButton;
class QCheckBox;
class QVBoxLayout;

namespace vell {

class SettingsSection;

class SettingsForm : public QScrollArea {
public:
    SettingsForm(const design::DesignEnvironment& environment, QWidget* parent = nullptr);

    const design::DesignEnvironment& environment() const { return environment_; }
    // Drops every section (keeping the scroll position for the next build).
    void clear();
    // `headerWidget`, when given, is drawn before the header's text (an orb, say).
    SettingsSection* addSection(const QString& header = {}, QWidget* headerWidget = nullptr);
    // Ends a build: lays the sections out and restores the scroll position.
    void finish();

private:
    design::DesignEnvironment environment_;
    QWidget* content_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    int savedScroll_ = 0;
};

class SettingsSection : public QWidget {
public:
    SettingsSection(const QString& header, QWidget* headerWidget,
                    const design::DesignEnvironment& environment, QWidget* parent);
    // A labelled row: the label (with an optional second line) on the leading side, the
    // content on the trailing side. Returns the row.
    QWidget* addRow(const QString& label, QWidget* content, const QString& description = {});
    // A row that is the widget alone, full width.
    QWidget* addWidget(QWidget* widget);
    // Several texts stacked under the card; none when all are empty.
    void setFooter(const std::vector<QString>& lines);
    void setFooterWidget(QWidget* widget);

private:
    void restyleRows();
    design::DesignEnvironment environment_;
    QVBoxLayout* card_;
    QVBoxLayout* footer_;
    std::vector<QWidget*> rows_;
};

// The small pieces the panes build rows from, in the environment's colours.
namespace settingsui {
enum class TextRole { primary, secondary, tertiary };
QLabel* textLabel(const QString& text, const design::DesignEnvironment& environment,
                  TextRole role = TextRole::primary, double pointSize = 13,
                  QWidget* parent = nullptr);
QPushButton* borderedButton(const QString& title, bool destructive,
                            const design::DesignEnvironment& environment,
                            std::function<void()> action, QWidget* parent = nullptr);
QCheckBox* switchToggle(const QString& title, bool on, std::function<void(bool)> changed,
                        const design::DesignEnvironment& environment, QWidget* parent = nullptr);
QWidget* statusLine(const StatusLineContent& status, const design::DesignEnvironment& environment,
                    QWidget* parent = nullptr);
// A horizontal row of widgets, vertically centred, `spacing` apart.
QWidget* hstack(std::vector<QWidget*> widgets, int spacing = 8, QWidget* parent = nullptr);
QString q(std::string_view text);
// The "chevron.right" symbol, 10 points wide, turned a quarter clockwise (pointing down) when
// `turned`; decorative (hidden from accessibility).
QWidget* chevron(bool turned, TextRole role, const design::DesignEnvironment& environment,
                 QWidget* parent = nullptr);
void applyWindowColors(QWidget* widget, const design::DesignEnvironment& environment);
} // namespace settingsui

} // namespace vell
