#include "VellDesign/Widgets/RowWidgets.hpp"

#include "VellCore/Dictation/Snippet.hpp"
#include "VellCore/Notes/NoteDocument.hpp"
#include "VellCore/Records/DictionaryTerm.hpp"
#include "VellCore/Records/HistoryPage.hpp"
#include "VellDesign/Assets/Symbols.hpp"
#include "VellDesign/Painting/Painting.hpp"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

namespace vell::design {

namespace {
QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

QColor secondaryColor(const DesignEnvironment& env) {
    return toQColor(VellSurface::color(VellSurfaceRole::secondary, env));
}

QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(font);
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, color);
    l->setPalette(palette);
    // Inside a button a label would take the button's text role; it keeps its own colour.
    l->setForegroundRole(QPalette::WindowText);
    l->setTextFormat(Qt::PlainText);
    return l;
}

// The main area of a row: a plain button whose whole rectangle takes the click; its labels are
// children and let the clicks through.
class RowMainButton final : public QAbstractButton {
public:
    explicit RowMainButton(QWidget* parent) : QAbstractButton(parent) {
        setFocusPolicy(Qt::StrongFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }
    QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QSize(); }

protected:
    void paintEvent(QPaintEvent*) override {}
};

// One line, truncated at its tail with an ellipsis when it does not fit.
class ElidedLabel final : public QLabel {
public:
    using QLabel::QLabel;
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
                   fontMetrics().elidedText(text(), Qt::ElideRight, width()));
    }
};

void paintSymbolButton(QWidget* widget, const char* symbol, double opacity, const QColor& color) {
    QPainter p(widget);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacity);
    const double side = std::min(widget->width(), widget->height()) - 4;
    paintSymbol(p, symbol,
                QRectF((widget->width() - side) / 2, (widget->height() - side) / 2, side, side),
                color);
}
} // namespace

void fillMenu(QMenu& menu, const std::vector<MenuItem>& items) {
    for (const auto& item : items) {
        switch (item.kind) {
        case MenuItem::Kind::divider:
            menu.addSeparator();
            break;
        case MenuItem::Kind::submenu: {
            QMenu* sub = menu.addMenu(qs(item.title));
            sub->setEnabled(item.enabled);
            fillMenu(*sub, item.children);
            break;
        }
        case MenuItem::Kind::action: {
            QAction* action = menu.addAction(qs(item.title));
            action->setEnabled(item.enabled);
            auto perform = item.perform;
            QObject::connect(action, &QAction::triggered, &menu, [perform] {
                if (perform) {
                    perform();
                }
            });
            break;
        }
        }
    }
}

// ---- Trailing controls

RowActionsMenuButton::RowActionsMenuButton(std::function<std::vector<MenuItem>()> items,
                                           QWidget* parent)
    : QToolButton(parent), items_(std::move(items)) {
    setAccessibleName(QStringLiteral("More actions"));
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(20, 20);
    connect(this, &QToolButton::clicked, this, [this] {
        QMenu menu(this);
        fillMenu(menu, items_());
        menu.exec(mapToGlobal(QPoint(0, height())));
    });
}

void RowActionsMenuButton::setRevealed(bool revealed) {
    revealed_ = revealed;
    update();
}

void RowActionsMenuButton::paintEvent(QPaintEvent*) {
    paintSymbolButton(this, "ellipsis.circle", rowControlOpacity(revealed_),
                      toQColor(systemColor(SystemColor::secondaryLabel, scheme_)));
}

void RowActionsMenuButton::focusInEvent(QFocusEvent* event) {
    QToolButton::focusInEvent(event);
    if (parentWidget()) {
        parentWidget()->update();
    }
}

void RowActionsMenuButton::focusOutEvent(QFocusEvent* event) {
    QToolButton::focusOutEvent(event);
    if (parentWidget()) {
        parentWidget()->update();
    }
}

RowCopyButton::RowCopyButton(std::function<void()> action, Scheduler& scheduler, QWidget* parent)
    : QAbstractButton(parent),
      confirmation_(scheduler, std::move(action), [this](auto) { refresh(); }) {
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(18, 18);
    setToolTip(QString::fromUtf8(CopyConfirmation::toolTip));
    connect(this, &QAbstractButton::clicked, this, [this] { confirmation_.click(false); });
    refresh();
}

void RowCopyButton::setRevealed(bool revealed) {
    revealed_ = revealed;
    update();
}

void RowCopyButton::refresh() {
    setAccessibleName(qs(confirmation_.accessibilityLabel()));
    update();
}

void RowCopyButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(confirmation_.opacity(revealed_));
    const QColor color = toQColor(systemColor(SystemColor::secondaryLabel, scheme_));
    for (auto [symbol, shown] : {std::pair{"doc.on.doc", !confirmation_.confirmed()},
                                 {"checkmark", confirmation_.confirmed()}}) {
        const auto look = CopyConfirmation::glyph(shown, false);
        if (look.opacity <= 0) {
            continue;
        }
        const double side = 14 * look.scale;
        paintSymbol(p, symbol, QRectF(9 - side / 2, 9 - side / 2, side, side), color);
    }
}

void RowCopyButton::focusInEvent(QFocusEvent* event) {
    QAbstractButton::focusInEvent(event);
    if (parentWidget()) {
        parentWidget()->update();
    }
}

void RowCopyButton::focusOutEvent(QFocusEvent* event) {
    QAbstractButton::focusOutEvent(event);
    if (parentWidget()) {
        parentWidget()->update();
    }
}

RowRemoveButton::RowRemoveButton(const QString& label, std::function<void()> action,
                                 QWidget* parent)
    : QToolButton(parent) {
    setAccessibleName(label);
    setToolTip(label);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(20, 20);
    connect(this, &QToolButton::clicked, this, [action] { action(); });
}

void RowRemoveButton::paintEvent(QPaintEvent*) {
    paintSymbolButton(this, "minus.circle", 1,
                      toQColor(systemColor(SystemColor::secondaryLabel, scheme_)));
}

// ---- Row frame

RowWidgetBase::RowWidgetBase(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
}

void RowWidgetBase::enterEvent(QEnterEvent*) {
    hovered_ = true;
    revealChanged();
}

void RowWidgetBase::leaveEvent(QEvent*) {
    hovered_ = false;
    revealChanged();
}

void RowWidgetBase::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
        deleteCommand();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void RowWidgetBase::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    fillMenu(menu, contextMenuItems());
    menu.exec(event->globalPos());
}

// ---- Transcript row

TranscriptRowWidget::TranscriptRowWidget(const DictationHistoryRow& row, bool canExpand,
                                         std::function<void()> copy, std::function<void()> remove,
                                         DesignEnvironment environment, TextLocale locale,
                                         Scheduler& scheduler, QWidget* parent)
    : RowWidgetBase(parent), presentation_(std::make_unique<TranscriptRowPresentation>(
                                 row, canExpand, copy, remove, std::move(locale))),
      environment_(environment), scheduler_(scheduler), frames_(new QTimer(this)) {
    frames_->setInterval(16);
    connect(frames_, &QTimer::timeout, this, [this] { stepExpansion(); });
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(12);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* time =
        label(qs(presentation_->timeText()), designFont(11), secondaryColor(environment), this);
    time->setFixedWidth(62);
    time->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text_ = label(qs(row.finalTranscript), designFont(13),
                  toQColor(VellSurface::color(VellSurfaceRole::ink, environment)), this);
    text_->setWordWrap(true);
    text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    copy_ = new RowCopyButton(copy, scheduler, this);
    actions_ = new RowActionsMenuButton([this] { return actionsMenuItems(); }, this);
    copy_->setColorScheme(environment.scheme);
    actions_->setColorScheme(environment.scheme);
    layout->addWidget(time, 0, Qt::AlignTop);
    layout->addWidget(text_, 1);
    layout->addWidget(copy_, 0, Qt::AlignTop);
    layout->addWidget(actions_, 0, Qt::AlignTop);
    setAccessibleDescription(qs(presentation_->accessibilityValue()));
    // Keyboard focus on either control reveals both, so they are reachable without a pointer.
    connect(qApp, &QApplication::focusChanged, this, [this] { revealChanged(); });
    applyExpansion();
    revealChanged();
}

TranscriptRowWidget::~TranscriptRowWidget() = default;

std::vector<MenuItem> TranscriptRowWidget::contextMenuItems() {
    auto items = presentation_->contextMenu();
    for (auto& item : items) {
        if (item.title == "Show Less" || item.title == "Show Full Transcript") {
            item.perform = [this, toggle = item.perform] {
                toggle();
                applyExpansion();
            };
        }
    }
    return items;
}

std::vector<MenuItem> TranscriptRowWidget::actionsMenuItems() {
    auto items = presentation_->actionsMenu();
    for (auto& item : items) {
        if (item.title == "Show Less" || item.title == "Show Full Transcript") {
            item.perform = [this, toggle = item.perform] {
                toggle();
                applyExpansion();
            };
        }
    }
    return items;
}

bool TranscriptRowWidget::controlsRevealed() const {
    return hovered_ || copy_->hasFocus() || actions_->hasFocus();
}

bool TranscriptRowWidget::isExpanded() const {
    return presentation_->expanded();
}

void TranscriptRowWidget::applyExpansion() {
    const int limit = presentation_->lineLimit();
    const int lineHeight = QFontMetrics(text_->font()).lineSpacing();
    const int width = std::max(text_->width(), 200);
    const double full = std::max(text_->heightForWidth(width), lineHeight);
    const double target = limit == 0 ? full : std::min(full, double(limit * lineHeight));
    // The text grows and shrinks with the standard spring; at once under Reduce Motion and
    // before the row has been shown.
    const auto curve = shown_
                           ? VellMotion::animation(VellMotion::standard, environment_.reduceMotion)
                           : std::nullopt;
    height_ = height_.retargeted(scheduler_.now(), target, curve);
    shown_ = true;
    stepExpansion();
}

void TranscriptRowWidget::stepExpansion() {
    const double now = scheduler_.now();
    text_->setMaximumHeight(int(std::ceil(height_.valueAt(now))));
    updateGeometry();
    if (height_.isSettled(now)) {
        frames_->stop();
        if (presentation_->lineLimit() == 0) {
            text_->setMaximumHeight(QWIDGETSIZE_MAX); // the full text, also after a resize
        }
    } else if (!frames_->isActive()) {
        frames_->start();
    }
}

void TranscriptRowWidget::deleteCommand() {
    presentation_->deleteCommand();
}

void TranscriptRowWidget::revealChanged() {
    copy_->setRevealed(controlsRevealed());
    actions_->setRevealed(controlsRevealed());
}

// ---- Note row

namespace {
// The status slot: a progress ring while processing, "Needs attention" after a failure, and no
// width at all otherwise.
class NoteStatusSlot final : public QWidget {
public:
    NoteStatusSlot(int status, DesignEnvironment environment, QWidget* parent)
        : QWidget(parent), status_(status), environment_(environment) {
        if (status_ == 2) {
            setAccessibleName(QStringLiteral("Needs attention"));
            setFixedSize(130, 20);
        } else if (status_ == 1) {
            setAccessibleName(QStringLiteral("Processing"));
            setFixedSize(16, 16);
        } else {
            setFixedSize(0, 0);
            hide();
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (status_ == 2) {
            paintStatusLine(p, QPointF(0, 2), "Needs attention", "exclamationmark.triangle",
                            BadgeTone::warning, environment_.scheme);
        } else if (status_ == 1) {
            p.setPen(QPen(secondaryColor(environment_), 2, Qt::SolidLine, Qt::RoundCap));
            p.drawArc(QRectF(2, 2, 12, 12), 90 * 16, -270 * 16);
        }
    }

private:
    int status_;
    DesignEnvironment environment_;
};
} // namespace

NoteRowWidget::NoteRowWidget(const NoteDocument& note, NoteRowInput input, NoteRowActions actions,
                             DesignEnvironment environment, TextLocale locale, QWidget* parent)
    : RowWidgetBase(parent), environment_(environment) {
    input.note = &note;
    auto open = actions.open;
    presentation_ = std::make_unique<NoteRowPresentation>(std::move(input), std::move(actions),
                                                          std::move(locale));
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(8);
    layout->setContentsMargins(0, 0, 18, 0); // room for the chevron, drawn by the row
    main_ = new RowMainButton(this);
    main_->setAccessibleName(qs(presentation_->displayTitle()));
    main_->setAccessibleDescription(qs(presentation_->metadata()));
    auto* mainLayout = new QHBoxLayout(main_);
    mainLayout->setSpacing(12);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(label(qs(presentation_->displayTitle()), designFont(13, QFont::DemiBold),
                           toQColor(VellSurface::color(VellSurfaceRole::ink, environment)), main_));
    texts->addWidget(
        label(qs(presentation_->metadata()), designFont(11), secondaryColor(environment), main_));
    mainLayout->addLayout(texts, 1);
    mainLayout->addWidget(new NoteStatusSlot(presentation_->statusValue(), environment, main_));
    connect(main_, &QAbstractButton::clicked, this, [open] {
        if (open) {
            open();
        }
    });
    actions_ = new RowActionsMenuButton([this] { return presentation_->actionsMenu(); }, this);
    actions_->setColorScheme(environment.scheme);
    layout->addWidget(main_, 1);
    layout->addWidget(actions_);
    revealChanged();
}

NoteRowWidget::~NoteRowWidget() = default;

std::vector<MenuItem> NoteRowWidget::contextMenuItems() {
    return presentation_->contextMenu();
}

void NoteRowWidget::deleteCommand() {
    presentation_->deleteCommand();
}

void NoteRowWidget::paintEvent(QPaintEvent*) {
    // The chevron: decoration outside the main button, so it is no accessibility element.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintSymbol(p, "chevron.right", QRectF(width() - 13, height() / 2.0 - 5, 10, 10),
                toQColor(systemColor(SystemColor::tertiaryLabel, environment_.scheme)));
}

void NoteRowWidget::revealChanged() {
    actions_->setRevealed(hovered_);
    update();
}

// ---- Term and snippet rows

EditRemoveRowWidget::EditRemoveRowWidget(const DictionaryTerm& term, std::function<void()> edit,
                                         std::function<void()> remove, TextLocale locale,
                                         DesignEnvironment environment, QWidget* parent)
    : RowWidgetBase(parent), row_(termRow(term)), edit_action_(std::move(edit)),
      remove_(std::move(remove)) {
    build(row_, qs(term.canonical), qs(abbreviatedDate(term.createdAt, locale)), false,
          environment);
}

EditRemoveRowWidget::EditRemoveRowWidget(const Snippet& snippet, std::function<void()> edit,
                                         std::function<void()> remove,
                                         DesignEnvironment environment, QWidget* parent)
    : RowWidgetBase(parent), row_(snippetRow(snippet)), edit_action_(std::move(edit)),
      remove_(std::move(remove)) {
    build(row_, qs(snippetQuotedTrigger(snippet.trigger)), qs(snippetPreview(snippet.expansion)),
          true, environment);
}

void EditRemoveRowWidget::build(const EditRemoveRow& row, const QString& primary,
                                const QString& secondary, bool secondaryIsPreview,
                                const DesignEnvironment& environment) {
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(8);
    layout->setContentsMargins(0, 0, 0, 0);
    edit_ = new RowMainButton(this);
    edit_->setAccessibleName(qs(row.editAccessibilityLabel));
    if (row.editAccessibilityValue) {
        edit_->setAccessibleDescription(qs(*row.editAccessibilityValue));
    }
    auto* inner = new QHBoxLayout(edit_);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(secondaryIsPreview ? 8 : 12);
    auto* first = label(primary, designFont(13),
                        toQColor(VellSurface::color(VellSurfaceRole::ink, environment)), edit_);
    QLabel* second = label(secondary, designFont(secondaryIsPreview ? 13 : 11),
                           secondaryColor(environment), edit_);
    if (secondaryIsPreview) {
        auto* elided = new ElidedLabel(secondary, edit_);
        elided->setFont(second->font());
        elided->setPalette(second->palette());
        elided->setForegroundRole(QPalette::WindowText);
        delete second;
        second = elided;
    }
    if (secondaryIsPreview) {
        // The trigger keeps its room; the preview gives way first.
        first->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        second->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        inner->addWidget(first);
        inner->addWidget(
            label(QStringLiteral("→"), designFont(11), secondaryColor(environment), edit_));
        inner->addWidget(second, 1);
    } else {
        inner->addWidget(first, 1);
        inner->addWidget(second);
    }
    connect(edit_, &QAbstractButton::clicked, this, [this] { edit_action_(); });
    removeButton_ = new RowRemoveButton(qs(row.removeLabel), remove_, this);
    removeButton_->setColorScheme(environment.scheme);
    layout->addWidget(edit_, 1);
    layout->addWidget(removeButton_);
}

std::vector<MenuItem> EditRemoveRowWidget::contextMenuItems() {
    return row_.contextMenu(edit_action_, remove_);
}

} // namespace vell::design
