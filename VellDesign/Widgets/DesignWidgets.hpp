#pragma once
// Thin widgets over the painting functions: they hold the values a screen passes and the
// transient view state, and take input and focus. Main thread.

#include "VellDesign/Keycaps/KeycapLegend.hpp"
#include "VellDesign/Motion/Motion.hpp"
#include "VellDesign/Motion/Scheduler.hpp"
#include "VellDesign/Orb/OrbMotion.hpp"
#include "VellDesign/Painting/Painting.hpp"
#include "VellDesign/RecordingAndHUD/HUDCapsulePresentation.hpp"

#include <QAbstractButton>
#include <QFont>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class QColor;
class QLabel;

namespace vell {
class AudioMeterState;
}

namespace vell::design {

// A label in the design font, at `size` points and `weight`, drawn in `color`.
QLabel* designLabel(const QString& text, double size, QFont::Weight weight, const QColor& color,
                    QWidget* parent);

// One key glyph used alone (the launcher's footer): labelled with its cap.
class KeycapWidget final : public QWidget {
public:
    KeycapWidget(std::string cap, bool isPressed, DesignEnvironment environment = {},
                 QWidget* parent = nullptr);
    void setPressed(bool pressed);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::string cap_;
    bool pressed_;
    DesignEnvironment environment_;
};

// A row of keycaps: one accessibility element labelled with the legend's sentence.
class ShortcutKeycapsWidget final : public QWidget {
public:
    ShortcutKeycapsWidget(KeycapLegend legend, bool showsVerb, bool capitalizesVerb,
                          bool repeatsCapsForDoubleTap, DesignEnvironment environment = {},
                          QWidget* parent = nullptr);
    void setPressed(bool pressed);
    // How far the keys are down now, 0...1 (a little beyond while the spring overshoots).
    double pressDepth() const { return depth_.valueAt(applicationScheduler().now()); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    ShortcutKeycapsContent content_;
    DesignEnvironment environment_;
    bool pressed_ = false;
    // The press eases with a slightly bouncy spring (response 0.12 s, damping 0.85).
    Transition depth_ = Transition::still(0);
    QTimer* frames_;
};

// The seven-bar level meter over the shared level.
class MeterWidget final : public QWidget {
public:
    MeterWidget(AudioMeterState& meter, bool isActive, QWidget* parent = nullptr);
    ~MeterWidget() override;
    void setActive(bool active);
    QSize sizeHint() const override;
    // "Microphone level" / "Captured audio" and the matching value.
    QString accessibleValue() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void refreshAccessibility();
    AudioMeterState& meter_;
    bool isActive_;
    struct Subscription;
    std::unique_ptr<Subscription> subscription_;
};

// A round 20-point HUD control: a button to accessibility, named by its label, cancelled when
// the press is dragged 12 points or more.
class HUDActionButton final : public QAbstractButton {
public:
    HUDActionButton(const char* symbol, const QString& label, bool primary,
                    QWidget* parent = nullptr);
    QSize sizeHint() const override { return {20, 20}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    const char* symbol_;
    bool primary_;
    QPointF pressedAt_;
};

// The HUD capsule: it animates from the phase on screen to the phase the host asks for.
class HUDCapsuleWidget final : public QWidget {
public:
    HUDCapsuleWidget(HUDPhase phase, AudioMeterState& meter, HUDMode mode, bool showsSurface,
                     std::function<void()> cancel = {}, std::function<void()> finish = {},
                     Scheduler& scheduler = applicationScheduler(), QWidget* parent = nullptr);
    ~HUDCapsuleWidget() override;
    void setPhase(const HUDPhase& phase);
    void setEnvironment(const DesignEnvironment& environment);
    // The host's own knowledge of the pointer; none: the capsule tracks hover itself.
    void setPointerOverride(std::optional<bool> inside);
    const HUDCapsuleState& state() const { return state_; }
    QSize sizeHint() const override;
    HUDActionButton* cancelButton() const { return cancel_; }
    // The named actions accessibility offers on the capsule, and running one.
    std::vector<HUDAccessibilityAction> accessibilityActions() const;
    void perform(HUDAccessibilityAction::Kind kind);
    HUDActionButton* finishButton() const { return finish_; }
    // The width drawn now: it eases to the ideal width with each change's animation.
    double currentWidth() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    HUDFrame frame() const;
    void relayout(std::optional<VellMotionCurve> animation = std::nullopt);
    void relayoutFrame();
    HUDCapsuleState state_;
    Scheduler& scheduler_;
    OrbRotor rotor_;
    Transition width_ = Transition::still(0);
    QTimer* frames_;
    AudioMeterState& meter_;
    HUDMode mode_;
    bool showsSurface_;
    DesignEnvironment environment_;
    std::optional<bool> pointerOverride_;
    HUDActionButton* cancel_;
    HUDActionButton* finish_;
    std::function<void()> cancel_action_;
    std::function<void()> finish_action_;
    struct Subscription;
    std::unique_ptr<Subscription> subscription_;
};

} // namespace vell::design
