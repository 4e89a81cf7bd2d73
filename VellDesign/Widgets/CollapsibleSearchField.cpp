#include "VellDesign/Widgets/CollapsibleSearchField.hpp"

#include "VellDesign/Assets/Symbols.hpp"
#include "VellDesign/Motion/Scheduler.hpp"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace vell::design {

SearchFocusRequests& SearchFocusRequests::instance() {
    static SearchFocusRequests requests;
    return requests;
}

CollapsibleSearchField::CollapsibleSearchField(const QString& prompt,
                                               std::function<void(bool)> isShownChanged,
                                               QWidget* parent)
    : QLineEdit(parent), prompt_(prompt), state_(std::move(isShownChanged)),
      width_(Transition::still(CollapsibleSearchState::initialCompactWidth)) {
    setAccessibleName(prompt);
    setClearButtonEnabled(true);
    setFixedWidth(int(CollapsibleSearchState::initialCompactWidth));
    ticks_.setInterval(1000 / 60);
    connect(&ticks_, &QTimer::timeout, this, [this] { tick(); });
    connect(this, &QLineEdit::editingFinished, this, [this] {
        state_.editingEnded();
        animateWidth(state_.compactWidth());
    });
    connect(this, &QLineEdit::textChanged, this, [this] { state_.windowUpdated(field()); });
    connect(&SearchFocusRequests::instance(), &SearchFocusRequests::focusSearch, this, [this] {
        if (window()->isActiveWindow()) {
            open();
            setFocus(Qt::ShortcutFocusReason);
        }
    });
    // Clicks elsewhere in this window end the search.
    qApp->installEventFilter(this);
}

CollapsibleSearchField::~CollapsibleSearchField() {
    qApp->removeEventFilter(this);
}

double CollapsibleSearchField::currentWidth() const {
    return width_.valueAt(applicationScheduler().now());
}

CollapsibleSearchState::Field CollapsibleSearchField::field() const {
    const double now = applicationScheduler().now();
    return {hasFocus(), !text().isEmpty(), width_.valueAt(now), width_.isSettled(now)};
}

void CollapsibleSearchField::open() {
    state_.open(field());
    ticks_.stop();
    animateWidth(openWidth);
}

void CollapsibleSearchField::animateWidth(double target) {
    width_ = width_.retargeted(applicationScheduler().now(), target, VellMotion::standard);
    if (!ticks_.isActive()) {
        ticks_.start();
    }
}

bool CollapsibleSearchField::isCompact() const {
    return currentWidth() < openWidth / 2;
}

void CollapsibleSearchField::paintEvent(QPaintEvent* event) {
    setPlaceholderText(isCompact() ? QString() : prompt_);
    QLineEdit::paintEvent(event);
    if (isCompact() && text().isEmpty()) {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double side = std::min(14.0, height() - 8.0);
        const QRectF glass(rect().center().x() - side / 2 + 0.5,
                           rect().center().y() - side / 2 + 0.5, side, side);
        paintSymbol(painter, "magnifyingglass", glass, palette().color(QPalette::PlaceholderText));
    }
}

void CollapsibleSearchField::tick() {
    const double now = applicationScheduler().now();
    setFixedWidth(int(std::lround(width_.valueAt(now))));
    if (state_.wantsTicks()) {
        state_.tick(field());
    }
    if (width_.isSettled(now) && !state_.wantsTicks()) {
        ticks_.stop();
    }
}

void CollapsibleSearchField::mousePressEvent(QMouseEvent* event) {
    open();
    QLineEdit::mousePressEvent(event);
}

void CollapsibleSearchField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    state_.windowUpdated(field());
}

bool CollapsibleSearchField::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        auto* target = qobject_cast<QWidget*>(watched);
        if (target && target->window() == window() && target != this && !isAncestorOf(target)) {
            const bool wasActive = state_.interactionIsActive() || hasFocus();
            state_.clickElsewhere(field());
            if (wasActive) {
                clearFocus();
                animateWidth(state_.compactWidth());
            }
        }
    }
    return QLineEdit::eventFilter(watched, event);
}

} // namespace vell::design
