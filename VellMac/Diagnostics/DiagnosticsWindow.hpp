#pragma once

// The Diagnostics window: the support facts as grouped rows, rebuilt whenever the app model or
// the settings announce a change (each rebuild takes a new event-log snapshot), and two toolbar
// buttons that copy the support summary and show the event log in the file manager. No state
// of its own. Main thread.

#include "VellDesign/Theme/Theme.hpp"
#include "VellMac/AppModel/PublishedProperty.hpp"
#include "VellMac/Diagnostics/DiagnosticsPresentation.hpp"

#include <QWidget>

#include <functional>
#include <vector>

class QVBoxLayout;
class QPushButton;
class QScrollArea;

namespace vell {

// What the window reads and calls; the application fills it from its app model, settings and
// the event log. Empty functions are skipped.
struct DiagnosticsSources {
    std::function<DiagnosticsFacts()> facts;
    // One snapshot of the event log (DiagnosticsCenter::snapshot).
    std::function<DiagnosticsSnapshot()> snapshot;
    // Refreshes the latest dictation's timing; its result arrives as a change.
    std::function<void()> refreshLatestPerformance;
    // Puts the text on the clipboard with the app model's copy feedback.
    std::function<void(const std::string&)> copy;
    // Shows the event log in the file manager (nothing before the log has started).
    std::function<void()> revealLog;
    // The announcements that rebuild the contents (the app model's, the settings').
    std::vector<ChangeAnnouncement*> changes;
};

// Opens the Diagnostics window; the menu's diagnostics command opens the same one.
class DiagnosticsWindowController {
public:
    explicit DiagnosticsWindowController(std::function<void()> openWindow)
        : openWindow_(std::move(openWindow)) {}
    void show() {
        if (openWindow_) {
            openWindow_();
        }
    }

private:
    std::function<void()> openWindow_;
};

class DiagnosticsWindow final : public QWidget {
public:
    DiagnosticsWindow(DiagnosticsSources& sources, const design::DesignEnvironment& environment,
                      QWidget* parent = nullptr);
    void setEnvironment(const design::DesignEnvironment& environment);
    // Reads the facts and a new snapshot and redraws.
    void rebuild();
    const std::vector<DiagnosticGroup>& groups() const { return groups_; }
    QPushButton* copyButton() const { return copy_; }
    QPushButton* revealButton() const { return reveal_; }
    QSize sizeHint() const override { return {560, 620}; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent*) override;

private:
    DiagnosticsSources& sources_;
    design::DesignEnvironment environment_;
    std::vector<DiagnosticGroup> groups_;
    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    QVBoxLayout* contentLayout_ = nullptr;
    QPushButton* copy_;
    QPushButton* reveal_;
};

// The time of day in the user's locale with seconds, without the date.
std::string localTimeOfDay(Date date);

} // namespace vell
