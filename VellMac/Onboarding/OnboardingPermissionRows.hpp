#pragma once

// The permissions page's pieces: a permission row (what it is for, and either "On" or the
// button that asks for it) and the download strip (progress, a failure with "Retry download",
// or the ready message with the push-to-talk keys). Both redraw from the values they are given.
// Main thread.

#include "VellDesign/Keycaps/KeycapLegend.hpp"
#include "VellDesign/Theme/Theme.hpp"
#include "VellMac/Onboarding/OnboardingPresentation.hpp"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QLabel;
class QPushButton;
class QStackedLayout;
class QHBoxLayout;

namespace vell {
namespace design {
class CrossfadeSlot;
}

class PermissionRow final : public QWidget {
    Q_OBJECT

public:
    PermissionRow(std::string title, std::string symbol, std::optional<std::string> detail,
                  std::function<void()> action, const design::DesignEnvironment& environment,
                  QWidget* parent = nullptr);
    void update(bool isGranted, bool isEnabled, const std::string& actionTitle);
    QPushButton* button() const { return button_; }
    bool showsGranted() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::string symbol_;
    design::DesignEnvironment environment_;
    QPushButton* button_;
    design::CrossfadeSlot* slot_;
};

class DownloadStrip final : public QWidget {
    Q_OBJECT

public:
    DownloadStrip(std::function<void()> retry, const design::DesignEnvironment& environment,
                  QWidget* parent = nullptr);
    void update(const std::optional<PreparationSummary>& summary, bool modelIsReady,
                const std::optional<design::KeycapLegend>& holdToTalk);
    DownloadStripShown shown() const { return shown_; }
    QPushButton* retryButton() const { return retry_; }
    // The text the visible layer shows first ("Starting your download…", the failure's
    // headline, "Your model is ready").
    QString headline() const;

private:
    design::DesignEnvironment environment_;
    DownloadStripShown shown_ = DownloadStripShown::progress;
    QStackedLayout* stack_;
    QWidget* progress_;
    QWidget* failedHeadline_;
    QLabel* failedDetail_;
    QPushButton* retry_;
    QWidget* ready_;
    QWidget* keys_ = nullptr;
    QHBoxLayout* keysRow_;
    std::optional<design::KeycapLegend> legend_;
};

} // namespace vell
