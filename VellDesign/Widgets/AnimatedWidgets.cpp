#include "VellDesign/Widgets/AnimatedWidgets.hpp"

#include "VellDesign/Painting/Painting.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QPainter>

#include <mutex>

namespace vell::design {

namespace {
constexpr int frameInterval = 16;

class DecorativeAccessible final : public QAccessibleWidget {
public:
    explicit DecorativeAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::NoRole) {}
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.invisible = true;
        return s;
    }
    QString text(QAccessible::Text) const override { return {}; }
};

QAccessibleInterface* decorativeFactory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget && widget->property("vellDecorative").toBool()) {
        return new DecorativeAccessible(widget);
    }
    return nullptr;
}
} // namespace

void markDecorative(QWidget* widget) {
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(decorativeFactory); });
    widget->setProperty("vellDecorative", true);
}

// ---- Orb

OrbWidget::OrbWidget(VellProduct product, OrbMode mode, double level, bool isTurning,
                     DesignEnvironment environment, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), product_(product), mode_(mode), level_(level), isTurning_(isTurning),
      environment_(environment), scheduler_(scheduler),
      rotor_(product, scheduler.now(), orbMotionValues(mode, level).degreesPerSecond) {
    markDecorative(this);
    setAttribute(Qt::WA_TransparentForMouseEvents); // clicks reach what lies under the orb
    frames_.setInterval(frameInterval);
    connect(&frames_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    retarget(false);
}

void OrbWidget::setMode(OrbMode mode, bool animated) {
    const bool glyphChanged = orbGlyph(mode).has_value() != orbGlyph(mode_).has_value();
    mode_ = mode;
    if (glyphChanged && animated && orbGlyph(mode)) {
        glyph_ = Transition{0, 1, scheduler_.now(), VellMotion::fade};
    }
    retarget(animated);
}

void OrbWidget::setLevel(double level, bool animated) {
    level_ = level;
    retarget(animated);
}

void OrbWidget::setTurning(bool turning) {
    if (turning && !isTurning_) {
        // A new turning orb starts from the product's start angle.
        rotor_ =
            OrbRotor(product_, scheduler_.now(), orbMotionValues(mode_, level_).degreesPerSecond);
    }
    isTurning_ = turning;
    retarget(false);
}

void OrbWidget::setEnvironment(const DesignEnvironment& environment) {
    environment_ = environment;
    retarget(false);
}

double OrbWidget::rotorAngle() const {
    return isStill() ? orbStartAngle(product_) : rotor_.angleAt(scheduler_.now());
}

void OrbWidget::retarget(bool animated) {
    const double now = scheduler_.now();
    const OrbMotionValues values = orbMotionValues(mode_, level_);
    rotor_.setSpeed(now, values.degreesPerSecond);
    const auto ease = animated ? std::optional(VellMotionCurve::easeOut(0.1)) : std::nullopt;
    scale_ = scale_.retargeted(now, values.scale, ease);
    glow_ = glow_.retargeted(now, values.glow, ease);
    ring_ = ring_.retargeted(now, values.showsRing ? 1 : 0, VellMotionCurve::easeOut(0.16));
    scheduleFrames();
    update();
}

void OrbWidget::scheduleFrames() {
    if (!isStill() && isVisible()) {
        frames_.start();
    } else {
        frames_.stop();
    }
}

void OrbWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double now = scheduler_.now();
    OrbFrame frame;
    if (isStill()) {
        frame = stillOrbFrame(product_, mode_);
    } else {
        frame = turningOrbFrame(product_, mode_, level_, rotor_, now);
        frame.scale = scale_.valueAt(now);
        frame.glow = glow_.valueAt(now);
        frame.ringOpacity = ring_.valueAt(now);
    }
    frame.glyphOpacity = glyph_.valueAt(now);
    const double d = std::min(width(), height());
    paintOrb(p, QRectF((width() - d) / 2, (height() - d) / 2, d, d), frame, environment_);
    if (isStill()) {
        frames_.stop();
    } else if (!frames_.isActive()) {
        frames_.start();
    }
}

// ---- Recording dot

RecordingDotWidget::RecordingDotWidget(bool isCapturing, bool isPaused,
                                       DesignEnvironment environment, Scheduler& scheduler,
                                       QWidget* parent)
    : QWidget(parent), look_(recordingDotLook(isCapturing, isPaused)), environment_(environment),
      scheduler_(scheduler) {
    frames_.setInterval(frameInterval);
    connect(&frames_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    setState(isCapturing, isPaused);
}

void RecordingDotWidget::setState(bool isCapturing, bool isPaused) {
    const bool wasActive = look_.isActive;
    look_ = recordingDotLook(isCapturing, isPaused);
    if (look_.isActive && !wasActive) {
        activeSince_ = scheduler_.now();
    }
    // A dot shown while already active pulses at once.
    if (look_.isActive && activeSince_ == 0) {
        activeSince_ = scheduler_.now();
    }
    setAccessibleName(QString::fromStdString(look_.accessibilityLabel));
    if (look_.isActive && !environment_.reduceMotion) {
        frames_.start();
    } else {
        frames_.stop();
    }
    update();
}

void RecordingDotWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintRecordingDot(p, rect(), look_,
                      recordingDotPulse(look_.isActive, environment_.reduceMotion,
                                        scheduler_.now() - activeSince_));
}

// ---- Crossfade

CrossfadeSlot::CrossfadeSlot(QWidget* first, QWidget* second, bool showsFirst, QWidget* parent)
    : QWidget(parent), first_(first), second_(second), showsFirst_(showsFirst),
      fade_(Transition::still(showsFirst ? 1 : 0)), firstEffect_(new QGraphicsOpacityEffect(first)),
      secondEffect_(new QGraphicsOpacityEffect(second)) {
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(first, 0, 0);
    layout->addWidget(second, 0, 0);
    first->setGraphicsEffect(firstEffect_);
    second->setGraphicsEffect(secondEffect_);
    frames_.setInterval(frameInterval);
    connect(&frames_, &QTimer::timeout, this, [this] { apply(); });
    // Settles one turn of the event loop after it was built: the first value never animates.
    QTimer::singleShot(0, this, [this] { settled_.settle(); });
    apply();
}

void CrossfadeSlot::setShowsFirst(bool showsFirst) {
    if (showsFirst == showsFirst_) {
        return;
    }
    showsFirst_ = showsFirst;
    const double now = applicationScheduler().now();
    // `fade` is not spatial: it runs under Reduce Motion too.
    fade_ =
        fade_.retargeted(now, showsFirst ? 1 : 0, settled_.animationFor(VellMotion::fade, false));
    frames_.start();
    apply();
}

double CrossfadeSlot::firstOpacity() const {
    return fade_.valueAt(applicationScheduler().now());
}

void CrossfadeSlot::apply() {
    const double now = applicationScheduler().now();
    const double opacity = fade_.valueAt(now);
    firstEffect_->setOpacity(opacity);
    secondEffect_->setOpacity(1 - opacity);
    // Only the visible content takes clicks.
    first_->setAttribute(Qt::WA_TransparentForMouseEvents, !showsFirst_);
    second_->setAttribute(Qt::WA_TransparentForMouseEvents, showsFirst_);
    if (fade_.isSettled(now)) {
        frames_.stop();
    }
}

} // namespace vell::design
