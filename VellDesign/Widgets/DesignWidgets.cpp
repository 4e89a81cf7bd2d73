#include "VellDesign/Widgets/DesignWidgets.hpp"

#include <QLabel>
#include <QPalette>

#include "VellCore/Records/AudioMeterState.hpp"
#include "VellDesign/Assets/Symbols.hpp"
#include "VellDesign/Tokens/BrandTokens.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <cmath>
#include <mutex>

namespace vell::design {

QLabel* designLabel(const QString& text, double size, QFont::Weight weight, const QColor& color,
                    QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(designFont(size, weight));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// ---- Keycaps

ShortcutKeycapsWidget::ShortcutKeycapsWidget(KeycapLegend legend, bool showsVerb,
                                             bool capitalizesVerb, bool repeatsCapsForDoubleTap,
                                             DesignEnvironment environment, QWidget* parent)
    : QWidget(parent),
      content_(shortcutKeycapsContent(legend, showsVerb, capitalizesVerb, repeatsCapsForDoubleTap)),
      environment_(environment), frames_(new QTimer(this)) {
    setAccessibleName(QString::fromStdString(content_.accessibilityLabel));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    frames_->setInterval(16);
    connect(frames_, &QTimer::timeout, this, [this] {
        if (depth_.isSettled(applicationScheduler().now())) {
            frames_->stop();
        }
        update();
    });
}

void ShortcutKeycapsWidget::setPressed(bool pressed) {
    if (pressed == pressed_) {
        return;
    }
    pressed_ = pressed;
    const auto spring =
        VellMotion::animation(VellMotionCurve::spring(0.12, 0.85), environment_.reduceMotion);
    depth_ = depth_.retargeted(applicationScheduler().now(), pressed ? 1 : 0, spring);
    if (spring) {
        frames_->start();
    }
    update();
}

QSize ShortcutKeycapsWidget::sizeHint() const {
    return shortcutKeycapsSize(content_).toSize() + QSize(1, 0);
}

void ShortcutKeycapsWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    paintShortcutKeycaps(p, QPointF(0, 0), content_, pressDepth(), environment_);
}

KeycapWidget::KeycapWidget(std::string cap, bool isPressed, DesignEnvironment environment,
                           QWidget* parent)
    : QWidget(parent), cap_(std::move(cap)), pressed_(isPressed), environment_(environment) {
    setAccessibleName(QString::fromStdString(cap_));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void KeycapWidget::setPressed(bool pressed) {
    pressed_ = pressed;
    update();
}

QSize KeycapWidget::sizeHint() const {
    return keycapSize(cap_).toSize() + QSize(0, 1);
}

void KeycapWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    paintKeycap(p, QPointF(0, 0), cap_, pressed_, environment_);
}

// ---- Meter

struct MeterWidget::Subscription {
    vell::Subscription held;
};

MeterWidget::MeterWidget(AudioMeterState& meter, bool isActive, QWidget* parent)
    : QWidget(parent), meter_(meter), isActive_(isActive),
      subscription_(std::make_unique<Subscription>()) {
    QPointer<MeterWidget> self(this);
    // The level may be published from another thread: redraw on the widget's own thread.
    subscription_->held = meter_.subscribe([self](const float&) {
        if (self) {
            QMetaObject::invokeMethod(self, [self] {
                if (self) {
                    self->refreshAccessibility();
                    self->update();
                }
            });
        }
    });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    refreshAccessibility();
}

MeterWidget::~MeterWidget() = default;

void MeterWidget::setActive(bool active) {
    isActive_ = active;
    refreshAccessibility();
    update();
}

QSize MeterWidget::sizeHint() const {
    const auto& m = BrandTokens::capsule().meter;
    return {int(std::ceil(m.width)), int(m.height)};
}

QString MeterWidget::accessibleValue() const {
    return QString::fromStdString(MeterPresentation::accessibilityValue(meter_.level(), isActive_));
}

void MeterWidget::refreshAccessibility() {
    setAccessibleName(QString::fromStdString(MeterPresentation::accessibilityLabel(isActive_)));
    setAccessibleDescription(accessibleValue());
}

void MeterWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintMeter(p, QPointF(0, 0), MeterPresentation::barHeights(meter_.level(), isActive_),
               MeterPresentation::opacity(isActive_));
}

// ---- HUD controls

namespace {
void installHUDAccessibility();
} // namespace

HUDActionButton::HUDActionButton(const char* symbol, const QString& label, bool primary,
                                 QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol), primary_(primary) {
    // Before anything asks for this button's accessible interface (setting its name does).
    installHUDAccessibility();
    setAccessibleName(label);
    setToolTip(label);
    setFocusPolicy(Qt::TabFocus);
    resize(20, 20);
}

void HUDActionButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isDown()) {
        p.setOpacity(0.65);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(primary_ ? QColor(Qt::white) : QColor::fromRgbF(1, 1, 1, 0.16f));
    p.drawEllipse(QRectF(0, 0, 20, 20));
    paintSymbol(p, symbol_, QRectF(5, 5, 10, 10), primary_ ? Qt::black : Qt::white);
}

void HUDActionButton::mousePressEvent(QMouseEvent* event) {
    pressedAt_ = event->position();
    QAbstractButton::mousePressEvent(event);
}

void HUDActionButton::mouseReleaseEvent(QMouseEvent* event) {
    const QPointF moved = event->position() - pressedAt_;
    if (!hudPressCompletes(moved.x(), moved.y())) {
        setDown(false);
        event->accept();
        return;
    }
    QAbstractButton::mouseReleaseEvent(event);
}

// ---- HUD capsule

namespace {
// The orb look's level element: its label and value, and the cancel and finish controls offered
// as named actions (hover plays no part in them).
class HUDCapsuleAccessible final : public QAccessibleWidget {
public:
    explicit HUDCapsuleAccessible(HUDCapsuleWidget* capsule)
        : QAccessibleWidget(capsule, QAccessible::Indicator), capsule_(capsule) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) {
            return capsule_->accessibleDescription();
        }
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override {
        QStringList names;
        for (const auto& action : capsule_->accessibilityActions()) {
            names << QString::fromStdString(action.name);
        }
        return names;
    }
    void doAction(const QString& name) override {
        for (const auto& action : capsule_->accessibilityActions()) {
            if (QString::fromStdString(action.name) == name) {
                capsule_->perform(action.kind);
            }
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    HUDCapsuleWidget* capsule_;
};

// A round control: a button, hidden while its look offers it as an action of the capsule.
class HUDActionAccessible final : public QAccessibleWidget {
public:
    explicit HUDActionAccessible(QWidget* button) : QAccessibleWidget(button, QAccessible::Button) {
        addControllingSignal(QStringLiteral("clicked(bool)"));
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.invisible = s.invisible || widget()->property("vellHiddenFromAccessibility").toBool();
        return s;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name == pressAction()) {
            static_cast<QAbstractButton*>(widget())->click();
        }
    }
};

QAccessibleInterface* hudCapsuleFactory(const QString&, QObject* object) {
    if (auto* capsule = dynamic_cast<HUDCapsuleWidget*>(object)) {
        return new HUDCapsuleAccessible(capsule);
    }
    if (auto* button = dynamic_cast<HUDActionButton*>(object)) {
        return new HUDActionAccessible(button);
    }
    return nullptr;
}

void installHUDAccessibility() {
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(hudCapsuleFactory); });
}
} // namespace

struct HUDCapsuleWidget::Subscription {
    vell::Subscription held;
};

HUDCapsuleWidget::HUDCapsuleWidget(HUDPhase phase, AudioMeterState& meter, HUDMode mode,
                                   bool showsSurface, std::function<void()> cancel,
                                   std::function<void()> finish, Scheduler& scheduler,
                                   QWidget* parent)
    : QWidget(parent), state_(std::move(phase)), scheduler_(scheduler),
      rotor_(mode == HUDMode::command ? VellProduct::launcher : VellProduct::dictation,
             scheduler.now(), 40),
      frames_(new QTimer(this)), meter_(meter), mode_(mode), showsSurface_(showsSurface),
      cancel_(new HUDActionButton("xmark", QString::fromUtf8(hudCancelLabel), false, this)),
      finish_(new HUDActionButton("arrow.up", QString::fromStdString(hudFinishLabel(mode)), true,
                                  this)),
      subscription_(std::make_unique<Subscription>()) {
    installHUDAccessibility();
    cancel_action_ = std::move(cancel);
    finish_action_ = std::move(finish);
    connect(cancel_, &QAbstractButton::clicked, this,
            [this] { perform(HUDAccessibilityAction::Kind::cancel); });
    connect(finish_, &QAbstractButton::clicked, this,
            [this] { perform(HUDAccessibilityAction::Kind::finish); });
    QPointer<HUDCapsuleWidget> self(this);
    subscription_->held = meter_.subscribe([self](const float&) {
        if (self) {
            QMetaObject::invokeMethod(self, [self] {
                if (self) {
                    self->relayout();
                }
            });
        }
    });
    setAttribute(Qt::WA_Hover);
    frames_->setInterval(16);
    connect(frames_, &QTimer::timeout, this, [this] { relayoutFrame(); });
    relayout();
}

HUDCapsuleWidget::~HUDCapsuleWidget() = default;

double HUDCapsuleWidget::currentWidth() const {
    return width_.valueAt(scheduler_.now());
}

std::vector<HUDAccessibilityAction> HUDCapsuleWidget::accessibilityActions() const {
    return hudOrbAccessibility(state_.presentation(), mode_, meter_.level()).actions;
}

void HUDCapsuleWidget::perform(HUDAccessibilityAction::Kind kind) {
    const auto& action =
        kind == HUDAccessibilityAction::Kind::cancel ? cancel_action_ : finish_action_;
    if (action) {
        action();
    }
}

HUDFrame HUDCapsuleWidget::frame() const {
    HUDFrame f;
    f.presentation = state_.presentation();
    f.mode = mode_;
    f.theme = environment_.theme;
    f.hovered = pointerOverride_.value_or(state_.isHovered());
    f.showsSurface = showsSurface_;
    f.level = meter_.level();
    f.time = scheduler_.now();
    f.reduceMotion = environment_.reduceMotion;
    return f;
}

void HUDCapsuleWidget::setPhase(const HUDPhase& phase) {
    if (auto change = state_.request(phase, environment_.reduceMotion)) {
        // The reveal waits for the change's animation to end.
        const int ms = change->animation ? int(change->animation->settlingTime() * 1000) : 0;
        const auto revision = change->revision;
        QPointer<HUDCapsuleWidget> self(this);
        QTimer::singleShot(ms, this, [self, revision] {
            if (self && self->state_.changeFinished(revision)) {
                self->relayout();
            }
        });
        relayout(change->animation);
        return;
    }
    relayout();
}

void HUDCapsuleWidget::setEnvironment(const DesignEnvironment& environment) {
    environment_ = environment;
    relayout();
}

void HUDCapsuleWidget::setPointerOverride(std::optional<bool> inside) {
    pointerOverride_ = inside;
    relayout();
}

QSize HUDCapsuleWidget::sizeHint() const {
    const QSizeF ideal = hudCapsuleSize(frame());
    // Room for the widest shape the capsule passes through.
    return {int(std::ceil(std::max(ideal.width(), currentWidth()))),
            int(std::ceil(ideal.height()))};
}

void HUDCapsuleWidget::relayoutFrame() {
    const double now = scheduler_.now();
    const bool turning = environment_.theme == AppTheme::orb && !environment_.reduceMotion;
    if (!turning && width_.isSettled(now)) {
        frames_->stop();
    }
    setFixedSize(sizeHint());
    update();
}

void HUDCapsuleWidget::relayout(std::optional<VellMotionCurve> animation) {
    const HUDFrame f = frame();
    const HUDLayout layout = hudLayout(f.presentation, mode_, environment_.theme, f.hovered);
    const auto& tokens = BrandTokens::capsule();
    const double y = tokens.paddingVertical;
    const HUDAccessibility access = hudOrbAccessibility(f.presentation, mode_, f.level);
    // The orb look shows its controls only while hovered and offers them to accessibility as
    // named actions of the capsule; the classic look shows them whenever the recording is locked.
    const bool orb = environment_.theme == AppTheme::orb;
    cancel_->setVisible(orb ? layout.cancelSlotWidth > 0 : layout.cancelEnabled);
    finish_->setVisible(orb ? layout.finishSlotWidth > 0 : layout.finishEnabled);
    cancel_->setProperty("vellHiddenFromAccessibility", orb);
    finish_->setProperty("vellHiddenFromAccessibility", orb);
    const double width = hudCapsuleSize(f).width();
    cancel_->move(int(layout.leadingPadding), int(y));
    finish_->move(int(width - layout.trailingPadding - 20), int(y));
    setAccessibleName(QString::fromStdString(access.label));
    setAccessibleDescription(QString::fromStdString(access.value));
    const double now = scheduler_.now();
    rotor_.setSpeed(now, orbMotionValues(layout.orbMode, f.level).degreesPerSecond);
    width_ = width_.to == 0 ? Transition::still(width) : width_.retargeted(now, width, animation);
    const bool turning = environment_.theme == AppTheme::orb && !environment_.reduceMotion;
    if (turning || !width_.isSettled(now)) {
        frames_->start();
    }
    setFixedSize(sizeHint());
    update();
}

void HUDCapsuleWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    HUDFrame f = frame();
    f.width = currentWidth();
    f.orbAngle = rotor_.angleAt(f.time);
    paintHUDCapsule(p, QPointF(0, 0), f);
}

void HUDCapsuleWidget::enterEvent(QEnterEvent*) {
    if (auto animation = state_.hover(true, environment_.theme, environment_.reduceMotion)) {
        relayout(*animation);
    }
}

void HUDCapsuleWidget::leaveEvent(QEvent*) {
    if (auto animation = state_.hover(false, environment_.theme, environment_.reduceMotion)) {
        relayout(*animation);
    }
}

} // namespace vell::design
