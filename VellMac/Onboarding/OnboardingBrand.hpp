#pragma once

// The small pieces that give the Welcome window its look: the brand wordmark, the card of
// product orbs with their name pills, the step indicator and the pill buttons. They hold no
// state beyond their inputs. Main thread.

#include "VellDesign/Motion/Motion.hpp"
#include "VellDesign/Motion/Scheduler.hpp"
#include "VellDesign/Motion/SettledPresence.hpp"
#include "VellDesign/Theme/Theme.hpp"
#include "VellMac/Onboarding/OnboardingModel.hpp"

#include <QImage>
#include <QPointF>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <array>
#include <filesystem>
#include <optional>

namespace vell {

namespace OnboardingBrand {
// "Onboarding/mark.png" of the application's resource folder, read once per process; none when
// the folder, the file or its image is missing.
const std::optional<QImage>& mark();
// The image `name`.png in the "Onboarding" folder of `bundle`; none when absent or undecodable.
std::optional<QImage> image(const std::optional<std::filesystem::path>& bundle,
                            const std::string& name);
} // namespace OnboardingBrand

// Helpers the onboarding widgets share.
QColor onboardingColor(design::VellSurfaceRole role, const design::DesignEnvironment& environment);
QString qstr(const std::string& text);

// The mark (when there is one) and "Vell One"; reads as the text.
class OnboardingWordmark final : public QWidget {
public:
    explicit OnboardingWordmark(const design::DesignEnvironment& environment,
                                QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    design::DesignEnvironment environment_;
};

// The fixed 360 × 476 card of the three product orbs with their name pills.
class OnboardingProductOrbs final : public QWidget {
public:
    struct Placement {
        design::VellProduct product;
        const char* name;
        double diameter;
        QPointF center;
    };
    static constexpr Placement placements[] = {
        {design::VellProduct::dictation, "Dictation", 188, {134, 156}},
        {design::VellProduct::notetaker, "Notetaker", 136, {256, 294}},
        {design::VellProduct::launcher, "Launcher", 100, {98, 350}},
    };

    explicit OnboardingProductOrbs(const design::DesignEnvironment& environment,
                                   QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    design::DesignEnvironment environment_;
};

// A name on a page-coloured capsule with a line border, 26 points high.
class OnboardingNamePill final : public QWidget {
public:
    OnboardingNamePill(QString name, const design::DesignEnvironment& environment,
                       QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString name_;
    design::DesignEnvironment environment_;
};

// One capsule per step, the current one long: "Step n of 4". A step change springs the widths
// and fills to the new step, except on first appearance and under Reduce Motion.
class OnboardingStepIndicator final : public QWidget {
public:
    OnboardingStepIndicator(OnboardingStep step, const design::DesignEnvironment& environment,
                            QWidget* parent = nullptr,
                            design::Scheduler& scheduler = design::applicationScheduler());
    void setStep(OnboardingStep step);
    OnboardingStep step() const { return step_; }
    // The capsule's width now, 6 to 20 points.
    double capsuleWidth(OnboardingStep step) const;
    // Later step changes animate (the widget has appeared and settled).
    void settle() { settled_.settle(); }
    QSize sizeHint() const override { return {20 + 3 * 6 + 3 * 6, 6}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent* event) override;

private:
    OnboardingStep step_;
    design::DesignEnvironment environment_;
    design::Scheduler& scheduler_;
    design::SettledAnimation settled_;
    std::array<design::Transition, 4> widths_;
    QTimer frames_;
};

// The Welcome window's capsule button: primary (ink fill) or secondary (page fill, line border),
// at least 84 × 34, dimmed to 0.3 when disabled and 0.78 while pressed; only the capsule takes
// clicks.
class OnboardingPillButton final : public QPushButton {
public:
    enum class Kind { primary, secondary };
    OnboardingPillButton(QString title, Kind kind, const design::DesignEnvironment& environment,
                         QWidget* parent = nullptr, const char* trailingSymbol = nullptr);
    Kind kind() const { return kind_; }
    // The label as shown and read ("&" is plain text here, never a mnemonic).
    void setTitle(const QString& title);
    const QString& title() const { return title_; }
    // The opacity the pill is drawn with now.
    double pillOpacity() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    bool hitButton(const QPoint& position) const override;

private:
    Kind kind_;
    design::DesignEnvironment environment_;
    const char* trailingSymbol_;
    QString title_;
};

} // namespace vell
