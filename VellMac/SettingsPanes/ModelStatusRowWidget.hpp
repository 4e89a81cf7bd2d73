#pragma once

// A model's status row as a widget: the spinner, the status line, the download row (bar, two
// lines and its cancel button) or the wait text, and the one button that fits. Pressing a
// button hands its description to the owner, which performs it. Reusable wherever models are
// shown (the Models page, first-run setup). Also the detail card the model choosers show.
// Main thread.

#include "VellDesign/Theme/Theme.hpp"
#include "VellMac/SettingsPanes/ModelDetail.hpp"
#include "VellMac/SettingsPanes/ModelsPresentation.hpp"

#include <QWidget>

#include <functional>

class QPushButton;
class QProgressBar;

namespace vell {

class ModelStatusRowWidget final : public QWidget {
public:
    ModelStatusRowWidget(ModelStatusRow row, std::function<void(const ModelRowButton&)> onButton,
                         const design::DesignEnvironment& environment, QWidget* parent = nullptr);
    const ModelStatusRow& row() const { return row_; }
    // The row's button (the download row's cancel while downloading); none without one.
    QPushButton* button() const { return button_; }
    QProgressBar* progressBar() const { return bar_; }

private:
    ModelStatusRow row_;
    QPushButton* button_ = nullptr;
    QProgressBar* bar_ = nullptr;
};

class ModelDetailWidget final : public QWidget {
public:
    ModelDetailWidget(ModelDetail detail, const design::DesignEnvironment& environment,
                      QWidget* parent = nullptr);
    const ModelDetail& detail() const { return detail_; }

private:
    ModelDetail detail_;
};

} // namespace vell
