#include "VellMac/Onboarding/OnboardingBrand.hpp"

#include "VellDesign/Assets/Symbols.hpp"
#include "VellDesign/Painting/Painting.hpp"
#include "VellDesign/Widgets/AnimatedWidgets.hpp"
#include "VellMac/Settings/AppResources.hpp"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vell {

using design::DesignEnvironment;
using design::VellSurfaceRole;

QColor onboardingColor(VellSurfaceRole role, const DesignEnvironment& environment) {
    return design::toQColor(design::VellSurface::color(role, environment));
}

QString qstr(const std::string& text) {
    return QString::fromStdString(text);
}

namespace OnboardingBrand {

std::optional<QImage> image(const std::optional<std::filesystem::path>& bundle,
                            const std::string& name) {
    if (!bundle) {
        return std::nullopt;
    }
    const auto path = *bundle / "Onboarding" / (name + ".png");
    QImage loaded;
    if (!loaded.load(QString::fromStdString(path.string()))) {
        return std::nullopt;
    }
    return loaded;
}

const std::optional<QImage>& mark() {
    static const std::optional<QImage> kept = image(AppResources::bundle(), "mark");
    return kept;
}

} // namespace OnboardingBrand

namespace {

// The image's shape filled with `color`: the file's own colours never show.
QImage template_(const QImage& source, const QColor& color) {
    QImage tinted = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&tinted);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(tinted.rect(), color);
    return tinted;
}

} // namespace

// ---- Wordmark -----------------------------------------------------------------------------------

OnboardingWordmark::OnboardingWordmark(const DesignEnvironment& environment, QWidget* parent)
    : QWidget(parent), environment_(environment) {
    setAccessibleName("Vell One");
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize OnboardingWordmark::sizeHint() const {
    const QFontMetricsF metrics(design::designFont(15, QFont::Medium));
    const double mark = OnboardingBrand::mark() ? 18 + 5 : 0;
    return {int(std::ceil(mark + metrics.horizontalAdvance("Vell One"))) + 1,
            int(std::ceil(std::max(18.0, metrics.height())))};
}

void OnboardingWordmark::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QColor ink = onboardingColor(VellSurfaceRole::ink, environment_);
    double x = 0;
    if (const auto& mark = OnboardingBrand::mark()) {
        const QSizeF fitted = QSizeF(mark->size()).scaled(18, 18, Qt::KeepAspectRatio);
        const QRectF frame((18 - fitted.width()) / 2, (height() - fitted.height()) / 2,
                           fitted.width(), fitted.height());
        p.drawImage(frame, template_(*mark, ink));
        x = 18 + 5;
    }
    p.setFont(design::designFont(15, QFont::Medium));
    p.setPen(ink);
    p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, "Vell One");
}

// ---- Orb card -----------------------------------------------------------------------------------

OnboardingNamePill::OnboardingNamePill(QString name, const DesignEnvironment& environment,
                                       QWidget* parent)
    : QWidget(parent), name_(std::move(name)), environment_(environment) {
    design::markDecorative(this);
    resize(sizeHint());
}

QSize OnboardingNamePill::sizeHint() const {
    const QFontMetricsF metrics(design::designFont(12, QFont::Medium));
    return {int(std::ceil(metrics.horizontalAdvance(name_) + 22)), 26};
}

void OnboardingNamePill::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(onboardingColor(VellSurfaceRole::line, environment_), 1));
    p.setBrush(onboardingColor(VellSurfaceRole::page, environment_));
    p.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    p.setPen(onboardingColor(VellSurfaceRole::ink, environment_));
    p.setFont(design::designFont(12, QFont::Medium));
    p.drawText(rect(), Qt::AlignCenter, name_);
}

OnboardingProductOrbs::OnboardingProductOrbs(const DesignEnvironment& environment, QWidget* parent)
    : QWidget(parent), environment_(environment) {
    setFixedSize(360, 476);
    setAccessibleName("Dictation, Notetaker, and Launcher");
    for (const auto& placement : placements) {
        auto* orb = new design::OrbWidget(placement.product, design::OrbMode::rest, 0, true,
                                          environment_, design::applicationScheduler(), this);
        design::markDecorative(orb);
        const double d = placement.diameter;
        orb->setGeometry(int(placement.center.x() - d / 2), int(placement.center.y() - d / 2),
                         int(d), int(d));
        auto* pill = new OnboardingNamePill(placement.name, environment_, this);
        // The pill's middle lies on the orb's lower edge.
        pill->move(int(placement.center.x() - pill->width() / 2.0),
                   int(placement.center.y() + d / 2 - 13));
    }
}

void OnboardingProductOrbs::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(onboardingColor(VellSurfaceRole::card, environment_));
    p.drawRoundedRect(QRectF(rect()), 24, 24);
}

// ---- Step indicator -----------------------------------------------------------------------------

OnboardingStepIndicator::OnboardingStepIndicator(OnboardingStep step,
                                                 const DesignEnvironment& environment,
                                                 QWidget* parent, design::Scheduler& scheduler)
    : QWidget(parent), step_(step), environment_(environment), scheduler_(scheduler) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    for (OnboardingStep each : allOnboardingSteps) {
        widths_[static_cast<std::size_t>(each)] = design::Transition::still(each == step ? 20 : 6);
    }
    frames_.setInterval(16);
    connect(&frames_, &QTimer::timeout, this, [this] {
        const double now = scheduler_.now();
        if (std::all_of(widths_.begin(), widths_.end(),
                        [now](const auto& width) { return width.isSettled(now); })) {
            frames_.stop();
        }
        update();
    });
    setStep(step);
}

void OnboardingStepIndicator::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    QTimer::singleShot(0, this, [this] { settle(); });
}

void OnboardingStepIndicator::setStep(OnboardingStep step) {
    step_ = step;
    setAccessibleName(QString("Step %1 of 4").arg(static_cast<int>(step) + 1));
    const double now = scheduler_.now();
    const auto curve =
        settled_.animationFor(design::VellMotion::standard, environment_.reduceMotion);
    for (OnboardingStep each : allOnboardingSteps) {
        auto& width = widths_[static_cast<std::size_t>(each)];
        width = width.retargeted(now, each == step ? 20 : 6, curve);
    }
    if (curve) {
        frames_.start();
    }
    update();
}

double OnboardingStepIndicator::capsuleWidth(OnboardingStep step) const {
    return widths_[static_cast<std::size_t>(step)].valueAt(scheduler_.now());
}

void OnboardingStepIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QColor ink = onboardingColor(VellSurfaceRole::ink, environment_);
    QColor rest = onboardingColor(VellSurfaceRole::secondary, environment_);
    rest.setAlphaF(rest.alphaF() * 0.35);
    double x = 0;
    const double y = (height() - 6) / 2.0;
    for (OnboardingStep each : allOnboardingSteps) {
        const double width = capsuleWidth(each);
        // The fill follows the width: ink when long, the faint secondary when short.
        const double t = std::clamp((width - 6) / 14, 0.0, 1.0);
        const QColor fill =
            QColor::fromRgbF(float(rest.redF() + (ink.redF() - rest.redF()) * t),
                             float(rest.greenF() + (ink.greenF() - rest.greenF()) * t),
                             float(rest.blueF() + (ink.blueF() - rest.blueF()) * t),
                             float(rest.alphaF() + (ink.alphaF() - rest.alphaF()) * t));
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(x, y, width, 6), 3, 3);
        x += width + 6;
    }
}

// ---- Pill button --------------------------------------------------------------------------------

OnboardingPillButton::OnboardingPillButton(QString title, Kind kind,
                                           const DesignEnvironment& environment, QWidget* parent,
                                           const char* trailingSymbol)
    : QPushButton(parent), kind_(kind), environment_(environment), trailingSymbol_(trailingSymbol) {
    setTitle(title);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QPushButton::pressed, this, qOverload<>(&QWidget::update));
    connect(this, &QPushButton::released, this, qOverload<>(&QWidget::update));
}

void OnboardingPillButton::setTitle(const QString& title) {
    title_ = title;
    QString escaped = title;
    setText(escaped.replace("&", "&&"));
    setAccessibleName(title);
    updateGeometry();
    update();
}

QSize OnboardingPillButton::sizeHint() const {
    const QFontMetricsF metrics(design::designFont(13, QFont::Medium));
    double width = metrics.horizontalAdvance(title_) + 36;
    if (trailingSymbol_) {
        width += 8 + 11;
    }
    return {int(std::ceil(std::max(84.0, width))), 34};
}

double OnboardingPillButton::pillOpacity() const {
    if (!isEnabled()) {
        return 0.3;
    }
    return isDown() ? 0.78 : 1.0;
}

bool OnboardingPillButton::hitButton(const QPoint& position) const {
    QPainterPath capsule;
    capsule.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    return capsule.contains(QPointF(position));
}

void OnboardingPillButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(pillOpacity());
    const bool primary = kind_ == Kind::primary;
    const QColor fill =
        onboardingColor(primary ? VellSurfaceRole::ink : VellSurfaceRole::page, environment_);
    const QColor content =
        onboardingColor(primary ? VellSurfaceRole::page : VellSurfaceRole::ink, environment_);
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setBrush(fill);
    p.setPen(primary ? Qt::NoPen : QPen(onboardingColor(VellSurfaceRole::line, environment_), 1));
    p.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    if (hasFocus() && focusPolicy() != Qt::NoFocus) {
        QColor ring = onboardingColor(VellSurfaceRole::secondary, environment_);
        ring.setAlphaF(0.6);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(ring, 1.5));
        p.drawRoundedRect(capsule.adjusted(1.5, 1.5, -1.5, -1.5), capsule.height() / 2 - 1.5,
                          capsule.height() / 2 - 1.5);
    }
    p.setFont(design::designFont(13, QFont::Medium));
    p.setPen(content);
    const QFontMetricsF metrics(p.font());
    const double textWidth = metrics.horizontalAdvance(title_);
    const double total = textWidth + (trailingSymbol_ ? 8 + 11 : 0);
    const double x = (width() - total) / 2;
    p.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, title_);
    if (trailingSymbol_) {
        design::paintSymbol(p, trailingSymbol_,
                            QRectF(x + textWidth + 8, (height() - 11) / 2.0, 11, 11), content);
    }
}

} // namespace vell
