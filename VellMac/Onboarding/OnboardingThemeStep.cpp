#include "VellMac/Onboarding/OnboardingThemeStep.hpp"

#include "VellDesign/Assets/Symbols.hpp"
#include "VellDesign/Painting/Painting.hpp"
#include "VellDesign/Widgets/AnimatedWidgets.hpp"
#include "VellDesign/Widgets/DesignWidgets.hpp"
#include "VellMac/Onboarding/OnboardingBrand.hpp"
#include "VellMac/Settings/AppSettings.hpp"
#include "VellMac/Shell/ThemeEnvironment.hpp"
#include "VellMac/UI/PublishedSignal.hpp"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vell {

using design::DesignEnvironment;
using design::VellSurfaceRole;

namespace {

DesignEnvironment inTheme(DesignEnvironment environment, AppTheme theme) {
    environment.theme = designTheme(theme);
    return environment;
}

const char* cardDescription(AppTheme theme) {
    return theme == AppTheme::orb ? "A gradient orb theme." : "A plain Mac look.";
}

void fill(QPainter& p, const QRectF& rect, double radius, const QColor& color) {
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(rect, radius, radius);
}

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(color.alphaF() * alpha);
    return color;
}

void drawLabel(QPainter& p, const QRectF& rect, const QString& value, double size,
               QFont::Weight weight, const QColor& color,
               int flags = Qt::AlignLeft | Qt::AlignVCenter) {
    p.setFont(design::designFont(size, weight));
    p.setPen(color);
    p.drawText(rect, flags, value);
}

} // namespace

// ---- Pill picture -------------------------------------------------------------------------------

OnboardingPillPicture::OnboardingPillPicture(const DesignEnvironment& environment, QWidget* parent)
    : QWidget(parent) {
    auto* capsule = new design::HUDCapsuleWidget(design::HUDPhase::recording(false), meter_,
                                                 design::HUDMode::dictation, true, {}, {},
                                                 design::applicationScheduler(), this);
    capsule->setEnvironment(environment);
    capsule->setAttribute(Qt::WA_TransparentForMouseEvents);
    design::markDecorative(capsule);
    design::markDecorative(this);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    capsule_ = capsule;
    capsule->resize(capsule->sizeHint());
    setFixedSize(capsule->sizeHint());
}

QSize OnboardingPillPicture::sizeHint() const {
    return capsule_->sizeHint();
}

// ---- Preview ------------------------------------------------------------------------------------

OnboardingThemePreview::OnboardingThemePreview(AppTheme theme, const DesignEnvironment& environment,
                                               QWidget* parent)
    : QWidget(parent), theme_(theme), environment_(inTheme(environment, theme)) {
    setFixedHeight(212);
    setMinimumWidth(200);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    design::markDecorative(this);
    pill_ = new OnboardingPillPicture(environment_, this);
}

void OnboardingThemePreview::resizeEvent(QResizeEvent*) {
    pill_->move((width() - pill_->width()) / 2, height() - 14 - pill_->height());
}

void OnboardingThemePreview::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto color = [&](VellSurfaceRole role) { return onboardingColor(role, environment_); };
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath clip;
    clip.addRoundedRect(frame, 10, 10);
    p.setClipPath(clip);
    p.fillRect(rect(), color(VellSurfaceRole::page));
    const QColor primary = color(VellSurfaceRole::ink);
    const QColor secondary = color(VellSurfaceRole::secondary);
    const bool orb = theme_ == AppTheme::orb;
    const QColor accent =
        design::toQColor(design::ProductPalette::of(design::VellProduct::dictation).tint());

    // Sidebar.
    const QRectF sidebar(4, 4, 96, height() - 8);
    fill(p, sidebar, 7, withAlpha(primary, 0.05));
    const QColor lights[] = {QColor(0xff, 0x5f, 0x57), QColor(0xfe, 0xbc, 0x2e),
                             QColor(0x28, 0xc8, 0x40)};
    for (int i = 0; i < 3; ++i) {
        fill(p, QRectF(sidebar.left() + 7 + i * 11, sidebar.top() + 7, 6.5, 6.5), 3.25, lights[i]);
    }
    struct Row {
        const char* name;
        const char* symbol;
        std::optional<design::VellProduct> product;
    };
    const Row rows[] = {{"Dictation", "mic", design::VellProduct::dictation},
                        {"Notetaker", "smallcircle.fill.circle", design::VellProduct::notetaker},
                        {"Launcher", "arrow.up.forward.app", design::VellProduct::launcher},
                        {"Style", "textformat", std::nullopt},
                        {"Dictionary", "character.book.closed", std::nullopt},
                        {"Snippets", "scissors", std::nullopt}};
    double y = sidebar.top() + 7 + 6.5 + 11;
    for (int i = 0; i < 6; ++i) {
        if (i == 3) {
            y += 7;
        }
        const QRectF row(sidebar.left() + 4, y, sidebar.width() - 8, 17);
        if (i == 1) {
            fill(p, row, 5, withAlpha(primary, 0.09));
        }
        const QRectF icon(row.left() + 5, row.top() + 3.5, 10, 10);
        if (orb && rows[i].product) {
            design::paintOrb(p, icon,
                             design::stillOrbFrame(*rows[i].product, design::OrbMode::rest),
                             environment_);
        } else {
            design::paintSymbol(p, rows[i].symbol, icon.adjusted(1, 1, -1, -1), accent);
            if (design::symbolResource(rows[i].symbol).isEmpty()) {
                fill(p, icon.adjusted(2.5, 2.5, -2.5, -2.5), 1.5, withAlpha(accent, 0.8));
            }
        }
        drawLabel(p, QRectF(icon.right() + 5, row.top(), row.width(), row.height()), rows[i].name,
                  9.5, QFont::Normal, primary);
        y += 18;
    }

    // Page.
    const double left = sidebar.right() + 4 + 6;
    const double right = width() - 9;
    double top = 4 + 6;
    drawLabel(p, QRectF(left, top, right - left, 14), "Notetaker", 11, QFont::Bold, primary);
    top += 14 + 7;
    const QRectF banner(left, top, right - left, 58);
    fill(p, banner, 7, color(VellSurfaceRole::card));
    if (orb) {
        const auto glowColor =
            design::toQColor(design::ProductPalette::of(design::VellProduct::notetaker).glow);
        QRadialGradient glow(
            QPointF(banner.left() + banner.width() * 0.04, banner.top() + banner.height() * 0.10),
            banner.width() * 0.75);
        glow.setColorAt(
            0,
            withAlpha(glowColor, environment_.scheme == design::ColorScheme::dark ? 0.32 : 0.42));
        glow.setColorAt(1, Qt::transparent);
        p.setBrush(glow);
        p.drawRoundedRect(banner, 7, 7);
    }
    double textLeft = banner.left() + 8;
    if (orb) {
        design::paintOrb(
            p, QRectF(textLeft, banner.top() + 8, 18, 18),
            design::stillOrbFrame(design::VellProduct::notetaker, design::OrbMode::rest),
            environment_);
        textLeft += 18 + 7;
    }
    const double textRight = banner.right() - 8 - 8;
    drawLabel(p, QRectF(textLeft, banner.top() + 8, textRight - textLeft, 11),
              "Ask your AI about your meetings", 9, QFont::DemiBold, primary);
    drawLabel(p, QRectF(textLeft, banner.top() + 21, textRight - textLeft, 20),
              "ChatGPT, Claude, and other AI apps can read your notes and do the follow-ups.", 7.5,
              QFont::Normal, secondary, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap);
    const bool dark = environment_.scheme == design::ColorScheme::dark;
    const QString connect = "Connect an AI app\u2026";
    p.setFont(design::designFont(7, QFont::Medium));
    const double connectWidth = QFontMetricsF(p.font()).horizontalAdvance(connect) + 12;
    const QRectF connectRect(textLeft, banner.top() + 41, connectWidth, 13);
    fill(p, connectRect, 6.5, dark ? withAlpha(primary, 0.14) : accent);
    drawLabel(p, connectRect, connect, 7, QFont::Medium, dark ? primary : QColor(Qt::white),
              Qt::AlignCenter);
    for (int i = 0; i < 3; ++i) {
        fill(p, QRectF(connectRect.right() + 6 + i * 12, connectRect.top() + 1.5, 10, 10), 2.5,
             withAlpha(secondary, 0.45));
    }
    design::paintSymbol(p, "xmark", QRectF(banner.right() - 8 - 6.5, banner.top() + 8, 6.5, 6.5),
                        secondary);
    top = banner.bottom() + 7;

    const QRectF notes(left, top, right - left, 2 * 31);
    fill(p, notes, 7, color(VellSurfaceRole::card));
    const std::pair<const char*, const char*> items[] = {
        {"Weekly planning", "Today \u00b7 32 min"}, {"Design review", "Yesterday \u00b7 48 min"}};
    for (int i = 0; i < 2; ++i) {
        const QRectF row(notes.left(), notes.top() + i * 31, notes.width(), 31);
        drawLabel(p, QRectF(row.left() + 8, row.top() + 5, row.width() - 16, 11), items[i].first,
                  8.5, QFont::Medium, primary);
        drawLabel(p, QRectF(row.left() + 8, row.top() + 17, row.width() - 16, 9), items[i].second,
                  7, QFont::Normal, secondary);
        if (i == 0) {
            p.fillRect(QRectF(row.left() + 8, row.bottom() - 0.5, row.width() - 8, 0.5),
                       color(VellSurfaceRole::line));
        }
    }

    p.setClipping(false);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(color(VellSurfaceRole::line), 1));
    p.drawRoundedRect(frame, 10, 10);
}

// ---- Card ---------------------------------------------------------------------------------------

OnboardingThemeCard::OnboardingThemeCard(AppTheme theme, const DesignEnvironment& environment,
                                         QWidget* parent)
    : QAbstractButton(parent), theme_(theme), environment_(environment) {
    setText(qstr(std::string(title(theme))));
    setAccessibleName(text());
    setAccessibleDescription(cardDescription(theme));
    // Checkable so that accessibility reads the chosen card as selected; the row sets it.
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus); // the row takes focus and the arrow keys
    setCursor(Qt::PointingHandCursor);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);
    layout->addWidget(new OnboardingThemePreview(theme, environment, this));
    layout->addStretch();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize OnboardingThemeCard::sizeHint() const {
    return {300, 4 + 8 + 212 + 10 + 36 + 8 + 4};
}

void OnboardingThemeCard::setState(bool isSelected, bool showsFocus) {
    isSelected_ = isSelected;
    showsFocus_ = showsFocus;
    setChecked(isSelected);
    update();
}

void OnboardingThemeCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(4, 4, -4, -4);
    if (isSelected_) {
        for (int i = 6; i >= 1; --i) { // a soft shadow, 6 points down
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, int(255 * 0.14 / 6)));
            p.drawRoundedRect(card.translated(0, 6).adjusted(-i * 0.7, -i * 0.7, i * 0.7, i * 0.7),
                              14 + i * 0.7, 14 + i * 0.7);
        }
    }
    fill(
        p, card, 14,
        onboardingColor(isSelected_ ? VellSurfaceRole::page : VellSurfaceRole::card, environment_));
    if (isSelected_) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(onboardingColor(VellSurfaceRole::ink, environment_), 1.5));
        p.drawRoundedRect(card.adjusted(0.75, 0.75, -0.75, -0.75), 13.25, 13.25);
    }
    if (showsFocus_) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(palette().color(QPalette::Highlight), 3));
        p.drawRoundedRect(card.adjusted(-2, -2, 2, 2), 16, 16);
    }
    const double textTop = card.top() + 8 + 212 + 10;
    // Title and description sit 4 points in from the preview's edges.
    drawLabel(p, QRectF(card.left() + 12, textTop, card.width() - 24, 18), text(), 13,
              QFont::DemiBold, onboardingColor(VellSurfaceRole::ink, environment_));
    drawLabel(p, QRectF(card.left() + 12, textTop + 20, card.width() - 24, 18),
              cardDescription(theme_), 12, QFont::Normal,
              onboardingColor(VellSurfaceRole::secondary, environment_),
              Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap);
}

// ---- Row ----------------------------------------------------------------------------------------

OnboardingThemeChoice::OnboardingThemeChoice(AppSettings& settings,
                                             const DesignEnvironment& environment, QWidget* parent)
    : QWidget(parent), settings_(settings) {
    setAccessibleName("Theme");
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    const AppTheme themes[] = {AppTheme::orb, AppTheme::classic};
    for (std::size_t i = 0; i < 2; ++i) {
        auto* card = new OnboardingThemeCard(themes[i], environment, this);
        cards_[i] = card;
        layout->addWidget(card, 1, Qt::AlignTop);
        connect(card, &QAbstractButton::clicked, this,
                [this, theme = themes[i]] { choose(theme); });
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    observe(settings_.theme, this, [this](const AppTheme&) {
        // Subscribers hear before the value is stored: read it once it is.
        QMetaObject::invokeMethod(
            this, [this] { refresh(); }, Qt::QueuedConnection);
    });
    refresh();
}

void OnboardingThemeChoice::choose(AppTheme theme) {
    isFocused_ = true;
    setFocus(Qt::MouseFocusReason);
    settings_.theme = theme; // written again when it is already the selection
    refresh();
}

void OnboardingThemeChoice::move(int offset) {
    const AppTheme themes[] = {AppTheme::orb, AppTheme::classic};
    const int current = settings_.theme.get() == AppTheme::orb ? 0 : 1;
    const int next = current + offset;
    if (next < 0 || next > 1) {
        return;
    }
    settings_.theme = themes[next];
    refresh();
}

void OnboardingThemeChoice::keyPressEvent(QKeyEvent* event) {
    if (!isFocused_) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (event->key() == Qt::Key_Left) {
        move(-1);
    } else if (event->key() == Qt::Key_Right) {
        move(1);
    } else {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void OnboardingThemeChoice::focusInEvent(QFocusEvent* event) {
    isFocused_ = true;
    refresh();
    QWidget::focusInEvent(event);
}

void OnboardingThemeChoice::focusOutEvent(QFocusEvent* event) {
    isFocused_ = false;
    refresh();
    QWidget::focusOutEvent(event);
}

void OnboardingThemeChoice::refresh() {
    for (auto* card : cards_) {
        const bool selected = card->theme() == settings_.theme.get();
        card->setState(selected, selected && isFocused_);
    }
}

} // namespace vell
