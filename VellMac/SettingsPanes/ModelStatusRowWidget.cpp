#include "VellMac/SettingsPanes/ModelStatusRowWidget.hpp"

#include "VellDesign/Assets/Symbols.hpp"
#include "VellDesign/Painting/Painting.hpp"
#include "VellMac/SettingsPanes/SettingsForm.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace vell {

using namespace settingsui;

namespace {

// A small indeterminate spinner.
QProgressBar* spinner(QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(16, 16);
    bar->setAccessibleName("In progress");
    return bar;
}

} // namespace

ModelStatusRowWidget::ModelStatusRowWidget(ModelStatusRow row,
                                           std::function<void(const ModelRowButton&)> onButton,
                                           const design::DesignEnvironment& environment,
                                           QWidget* parent)
    : QWidget(parent), row_(std::move(row)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto makeButton = [&](const ModelRowButton& description) {
        auto* button = borderedButton(
            q(description.title), description.destructive, environment,
            [onButton, description] {
                if (onButton) {
                    onButton(description);
                }
            },
            this);
        button->setEnabled(description.enabled);
        return button;
    };
    switch (row_.kind) {
    case ModelStatusRow::Kind::spinner:
        layout->addWidget(spinner(this));
        break;
    case ModelStatusRow::Kind::status:
        layout->addWidget(statusLine(*row_.status, environment, this));
        break;
    case ModelStatusRow::Kind::waiting:
        layout->addWidget(
            textLabel(q(*row_.waitMessage), environment, TextRole::secondary, 12, this));
        break;
    case ModelStatusRow::Kind::download: {
        const DownloadRowContent& download = *row_.download;
        bar_ = new QProgressBar(this);
        bar_->setFixedWidth(88);
        bar_->setTextVisible(false);
        bar_->setAccessibleName("Model download");
        if (download.fraction) {
            bar_->setRange(0, 1000);
            bar_->setValue(static_cast<int>(*download.fraction * 1000));
        } else {
            bar_->setRange(0, 0);
        }
        layout->addWidget(bar_);
        auto* lines = new QVBoxLayout;
        lines->setSpacing(2);
        auto* amount =
            textLabel(q(download.amountLine), environment, TextRole::secondary, 12, this);
        lines->addWidget(amount);
        lines->addWidget(
            textLabel(q(download.detailLine), environment, TextRole::secondary, 12, this));
        layout->addLayout(lines);
        button_ = makeButton(download.cancel);
        layout->addWidget(button_);
        return;
    }
    }
    if (row_.button) {
        button_ = makeButton(*row_.button);
        layout->addWidget(button_);
    }
}

ModelDetailWidget::ModelDetailWidget(ModelDetail detail,
                                     const design::DesignEnvironment& environment, QWidget* parent)
    : QWidget(parent), detail_(std::move(detail)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(6);
    auto* title = textLabel(q(detail_.title), environment, TextRole::primary, 13, this);
    title->setFont(design::designFont(13, QFont::DemiBold));
    column->addWidget(title);
    if (detail_.modelName) {
        column->addWidget(
            textLabel(q(*detail_.modelName), environment, TextRole::secondary, 11, this));
    }
    column->addWidget(textLabel(q(detail_.detail), environment, TextRole::secondary, 11, this));
    if (detail_.unavailableReason) {
        column->addWidget(statusLine({*detail_.unavailableReason, "exclamationmark.triangle.fill",
                                      design::BadgeTone::warning},
                                     environment, this));
    }
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(6);
    grid->setContentsMargins(0, 2, 0, 0);
    int line = 0;
    for (const ModelDetail::GridRow& row : detail_.gridRows()) {
        grid->addWidget(textLabel(q(row.label), environment, TextRole::secondary, 11, this), line,
                        0);
        if (row.text) {
            grid->addWidget(textLabel(q(*row.text), environment, TextRole::primary, 11, this), line,
                            1);
        } else {
            auto* gauge = new QProgressBar(this);
            gauge->setRange(0, 1000);
            gauge->setValue(static_cast<int>(*row.fill * 1000));
            gauge->setTextVisible(false);
            gauge->setFixedSize(80, 6);
            gauge->setAccessibleName(q(row.label));
            // Tinted in the secondary colour.
            QPalette tint = gauge->palette();
            tint.setColor(QPalette::Highlight,
                          design::toQColor(design::systemColor(design::SystemColor::secondaryLabel,
                                                               environment.scheme)));
            gauge->setPalette(tint);
            grid->addWidget(gauge, line, 1, Qt::AlignVCenter);
        }
        ++line;
    }
    // Leading-aligned: the spare width goes after the values.
    grid->setColumnStretch(2, 1);
    column->addLayout(grid);
    column->addStretch(1);
}

} // namespace vell
