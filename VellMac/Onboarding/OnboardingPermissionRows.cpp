#include "VellMac/Onboarding/OnboardingPermissionRows.hpp"

#include "VellDesign/Assets/Symbols.hpp"
#include "VellDesign/Painting/Painting.hpp"
#include "VellDesign/Readouts/Readouts.hpp"
#include "VellDesign/Widgets/AnimatedWidgets.hpp"
#include "VellDesign/Widgets/DesignWidgets.hpp"
#include "VellDesign/Widgets/ListWidgets.hpp"
#include "VellMac/Onboarding/OnboardingBrand.hpp"
#include "VellMac/Onboarding/OnboardingThemeStep.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>

namespace vell {

using design::DesignEnvironment;
using design::VellSurfaceRole;

namespace {

// The capsule-bordered buttons of the rows and the strip.
QPushButton* capsuleButton(const QString& title, const DesignEnvironment& environment,
                           QWidget* parent) {
    auto* button = new QPushButton(title, parent);
    const QColor ink = onboardingColor(VellSurfaceRole::ink, environment);
    const QColor line = onboardingColor(VellSurfaceRole::line, environment);
    const QColor page = onboardingColor(VellSurfaceRole::page, environment);
    button->setStyleSheet(
        QString("QPushButton { border: 1px solid %1; border-radius: 11px; "
                "padding: 3px 12px; color: %2; background: %3; }"
                "QPushButton:disabled { color: %4; }")
            .arg(line.name(QColor::HexArgb), ink.name(QColor::HexArgb), page.name(QColor::HexArgb),
                 onboardingColor(VellSurfaceRole::secondary, environment).name(QColor::HexArgb)));
    button->setFont(design::designFont(12, QFont::Medium));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// The progress readout: a bar and its texts; the indeterminate bar moves.
class ProgressReadout final : public QWidget {
public:
    ProgressReadout(const DesignEnvironment& environment, QWidget* parent)
        : QWidget(parent), environment_(environment) {
        setMinimumHeight(40);
        frames_.setInterval(33);
        connect(&frames_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    }
    void set(std::optional<double> fraction, std::string message,
             std::optional<std::string> detail) {
        fraction_ = fraction;
        message_ = std::move(message);
        detail_ = std::move(detail);
        setAccessibleName(qstr(message_));
        setAccessibleDescription(detail_ ? qstr(*detail_) : QString());
        if (!fraction_ && !environment_.reduceMotion) {
            frames_.start();
        } else {
            frames_.stop();
        }
        QWidget::update();
    }
    const std::string& message() const { return message_; }
    QSize sizeHint() const override { return {360, 40}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        design::paintProgressLine(p, QRectF(rect()), fraction_, message_, detail_, environment_,
                                  design::applicationScheduler().now());
    }

private:
    DesignEnvironment environment_;
    std::optional<double> fraction_;
    std::string message_;
    std::optional<std::string> detail_;
    QTimer frames_;
};

// A status line whose text changes: the symbol and tone stay.
class ChangingStatusLine final : public QWidget {
public:
    ChangingStatusLine(std::string symbol, design::BadgeTone tone,
                       const DesignEnvironment& environment, QWidget* parent)
        : QWidget(parent), symbol_(std::move(symbol)), tone_(tone), environment_(environment) {
        setMinimumHeight(18);
    }
    void setText(const QString& text) {
        text_ = text;
        setAccessibleName(text);
        updateGeometry();
        update();
    }
    const QString& text() const { return text_; }
    QSize sizeHint() const override {
        const QFontMetricsF metrics(design::designFont(13));
        return {int(metrics.horizontalAdvance(text_) + metrics.height() + 6),
                int(metrics.height() + 1)};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        design::paintStatusLine(p, QPointF(0, 0), text_.toStdString(), symbol_, tone_,
                                environment_.scheme);
    }

private:
    std::string symbol_;
    design::BadgeTone tone_;
    DesignEnvironment environment_;
    QString text_;
};

} // namespace

// ---- Permission row -----------------------------------------------------------------------------

PermissionRow::PermissionRow(std::string title, std::string symbol,
                             std::optional<std::string> detail, std::function<void()> action,
                             const DesignEnvironment& environment, QWidget* parent)
    : QWidget(parent), symbol_(std::move(symbol)), environment_(environment) {
    auto* layout = new QHBoxLayout(this);
    // Room for the icon only where this desktop has the symbol.
    layout->setContentsMargins(design::symbolResource(symbol_).isEmpty() ? 0 : 30, 8, 0, 8);
    layout->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(design::designLabel(
        qstr(title), 13, QFont::Normal, onboardingColor(VellSurfaceRole::ink, environment_), this));
    if (detail) {
        texts->addWidget(
            design::designLabel(qstr(*detail), 11, QFont::Normal,
                                onboardingColor(VellSurfaceRole::secondary, environment_), this));
    }
    layout->addLayout(texts, 1);
    auto* granted = new design::StatusLineWidget("On", "checkmark.circle.fill",
                                                 design::BadgeTone::success, environment_, nullptr);
    button_ = capsuleButton("", environment_, nullptr);
    button_->setAccessibleDescription(qstr(title));
    connect(button_, &QPushButton::clicked, this, [action = std::move(action)] {
        if (action) {
            action();
        }
    });
    slot_ = new design::CrossfadeSlot(granted, button_, false, this);
    layout->addWidget(slot_, 0, Qt::AlignRight | Qt::AlignVCenter);
    setAccessibleName(qstr(title));
}

void PermissionRow::update(bool isGranted, bool isEnabled, const std::string& actionTitle) {
    button_->setText(qstr(actionTitle));
    button_->setEnabled(isEnabled);
    slot_->setShowsFirst(isGranted);
    button_->setVisible(!isGranted || slot_->firstOpacity() < 1);
}

bool PermissionRow::showsGranted() const {
    return slot_->showsFirst();
}

void PermissionRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    design::paintSymbol(p, symbol_, QRectF(2, (height() - 16) / 2.0, 16, 16),
                        onboardingColor(VellSurfaceRole::secondary, environment_));
}

// ---- Download strip -----------------------------------------------------------------------------

DownloadStrip::DownloadStrip(std::function<void()> retry, const DesignEnvironment& environment,
                             QWidget* parent)
    : QWidget(parent), environment_(environment) {
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);

    progress_ = new ProgressReadout(environment_, this);
    stack_->addWidget(progress_);

    auto* failed = new QWidget(this);
    auto* failedColumn = new QVBoxLayout(failed);
    failedColumn->setContentsMargins(0, 0, 0, 0);
    failedColumn->setSpacing(4);
    auto* failedRow = new QHBoxLayout;
    failedHeadline_ = new ChangingStatusLine("exclamationmark.triangle", design::BadgeTone::warning,
                                             environment_, failed);
    failedRow->addWidget(failedHeadline_, 1);
    failedRow->addSpacing(12);
    retry_ = capsuleButton("Retry download", environment_, failed);
    connect(retry_, &QPushButton::clicked, this, [retry = std::move(retry)] {
        if (retry) {
            retry();
        }
    });
    failedRow->addWidget(retry_);
    failedColumn->addLayout(failedRow);
    failedDetail_ = design::designLabel(
        "", 11, QFont::Normal, onboardingColor(VellSurfaceRole::secondary, environment_), failed);
    failedDetail_->setWordWrap(true);
    failedDetail_->setMaximumHeight(2 * failedDetail_->fontMetrics().lineSpacing() + 2);
    failedColumn->addWidget(failedDetail_);
    stack_->addWidget(failed);

    ready_ = new QWidget(this);
    auto* readyRow = new QHBoxLayout(ready_);
    readyRow->setContentsMargins(0, 0, 0, 0);
    readyRow->setSpacing(16);
    readyRow->addWidget(new OnboardingPillPicture(environment_, ready_));
    auto* readyColumn = new QVBoxLayout;
    readyColumn->setSpacing(6);
    readyColumn->addWidget(
        new design::StatusLineWidget("Your model is ready", "checkmark.circle.fill",
                                     design::BadgeTone::success, environment_, ready_));
    keysRow_ = new QHBoxLayout;
    keysRow_->setSpacing(6);
    readyColumn->addLayout(keysRow_);
    readyRow->addLayout(readyColumn, 1);
    stack_->addWidget(ready_);

    update(std::nullopt, false, std::nullopt);
}

void DownloadStrip::update(const std::optional<PreparationSummary>& summary, bool modelIsReady,
                           const std::optional<design::KeycapLegend>& holdToTalk) {
    shown_ = downloadStripShown(summary, modelIsReady);
    auto* progress = static_cast<ProgressReadout*>(progress_);
    if (summary) {
        progress->set(summary->fractionCompleted, summary->headline, summary->detail);
    } else {
        progress->set(std::nullopt, "Starting your download\u2026", std::nullopt);
    }
    static_cast<ChangingStatusLine*>(failedHeadline_)
        ->setText(summary ? qstr(summary->headline) : "The download stopped.");
    failedDetail_->setText(summary && summary->detail ? qstr(*summary->detail) : QString());
    failedDetail_->setVisible(summary && summary->detail);

    if (holdToTalk != legend_ || (!keys_ && holdToTalk)) {
        legend_ = holdToTalk;
        if (keys_) {
            delete keys_;
            keys_ = nullptr;
        }
        if (legend_) {
            keys_ = new QWidget(ready_);
            auto* row = new QHBoxLayout(keys_);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(6);
            auto* caps =
                new design::ShortcutKeycapsWidget(*legend_, true, true, false, environment_, keys_);
            row->addWidget(caps);
            row->addWidget(design::designLabel(
                "and talk.", 13, QFont::Normal,
                onboardingColor(VellSurfaceRole::secondary, environment_), keys_));
            row->addStretch();
            std::string sentence = legend_->sentence();
            if (!sentence.empty()) {
                sentence[0] =
                    static_cast<char>(std::toupper(static_cast<unsigned char>(sentence[0])));
            }
            keys_->setAccessibleName(qstr(sentence + " and talk."));
            keysRow_->addWidget(keys_);
        }
    }
    const int index = shown_ == DownloadStripShown::progress ? 0
                      : shown_ == DownloadStripShown::failed ? 1
                                                             : 2;
    stack_->setCurrentIndex(index);
}

QString DownloadStrip::headline() const {
    switch (shown_) {
    case DownloadStripShown::progress:
        return qstr(static_cast<ProgressReadout*>(progress_)->message());
    case DownloadStripShown::failed:
        return static_cast<ChangingStatusLine*>(failedHeadline_)->text();
    case DownloadStripShown::ready:
        return "Your model is ready";
    }
    return {};
}

} // namespace vell
