#pragma once
// The widgets that move: the product orb, the recording dot and the crossfading slot. Each keeps
// its animations as transitions over time and draws the frame of the present instant, so
// any instant can also be drawn offscreen. Main thread.

#include "VellDesign/Motion/Motion.hpp"
#include "VellDesign/Motion/Scheduler.hpp"
#include "VellDesign/Orb/OrbMotion.hpp"
#include "VellDesign/RecordingAndHUD/MeterPresentation.hpp"
#include "VellDesign/Theme/Theme.hpp"

#include <QTimer>
#include <QWidget>

#include <optional>

class QGraphicsOpacityEffect;

namespace vell::design {

// Hides a purely decorative widget from accessibility (screens label the control around it).
void markDecorative(QWidget* widget);

class OrbWidget final : public QWidget {
public:
    OrbWidget(VellProduct product, OrbMode mode, double level, bool isTurning,
              DesignEnvironment environment = {}, Scheduler& scheduler = applicationScheduler(),
              QWidget* parent = nullptr);
    // `animated`: the caller changes it inside an animation (scale and glow ease over 0.1 s, the
    // glyph fades); otherwise the change is immediate.
    void setMode(OrbMode mode, bool animated);
    void setLevel(double level, bool animated);
    void setTurning(bool turning);
    void setEnvironment(const DesignEnvironment& environment);
    bool isStill() const { return !isTurning_ || environment_.reduceMotion; }
    double rotorAngle() const;
    QSize sizeHint() const override { return {44, 44}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void retarget(bool animated);
    void scheduleFrames();

    VellProduct product_;
    OrbMode mode_;
    double level_;
    bool isTurning_;
    DesignEnvironment environment_;
    Scheduler& scheduler_;
    OrbRotor rotor_;
    Transition scale_ = Transition::still(1);
    Transition glow_ = Transition::still(0);
    Transition ring_ = Transition::still(0);
    Transition glyph_ = Transition::still(1);
    QTimer frames_;
};

class RecordingDotWidget final : public QWidget {
public:
    RecordingDotWidget(bool isCapturing, bool isPaused, DesignEnvironment environment = {},
                       Scheduler& scheduler = applicationScheduler(), QWidget* parent = nullptr);
    void setState(bool isCapturing, bool isPaused);
    QSize sizeHint() const override { return {10, 10}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    RecordingDotLook look_;
    DesignEnvironment environment_;
    Scheduler& scheduler_;
    double activeSince_ = 0;
    QTimer frames_;
};

// Two contents stacked, one shown: the swap is a 0.2 s crossfade (also under Reduce Motion) that
// never runs on first appearance. Both keep their space; the hidden one takes no clicks.
class CrossfadeSlot final : public QWidget {
public:
    CrossfadeSlot(QWidget* first, QWidget* second, bool showsFirst, QWidget* parent = nullptr);
    void setShowsFirst(bool showsFirst);
    bool showsFirst() const { return showsFirst_; }
    // Opacity of the first content now (the second has the complement).
    double firstOpacity() const;
    void settle() { settled_.settle(); }

private:
    void apply();
    QWidget* first_;
    QWidget* second_;
    bool showsFirst_;
    SettledAnimation settled_;
    Transition fade_;
    QGraphicsOpacityEffect* firstEffect_;
    QGraphicsOpacityEffect* secondEffect_;
    QTimer frames_;
};

} // namespace vell::design
