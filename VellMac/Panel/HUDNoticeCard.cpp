#include "VellMac/Panel/HUDNoticeCard.hpp"

#include "VellDesign/Assets/Symbols.hpp"

#include <QAbstractButton>
#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace vell {

namespace {

constexpr int cardWidth = 500;

QColor white(double opacity) {
    QColor color(Qt::white);
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

class NoticeIcon final : public QWidget {
public:
    NoticeIcon(std::string symbol, QColor glyph, QColor fill, QWidget* parent)
        : QWidget(parent), symbol_(std::move(symbol)), glyph_(glyph), fill_(fill) {
        setFixedSize(30, 30);
        setAccessibleName({});
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill_);
        painter.drawEllipse(rect());
        design::paintSymbol(painter, symbol_, QRectF(8, 8, 14, 14), glyph_);
    }

private:
    std::string symbol_;
    QColor glyph_;
    QColor fill_;
};

// A 40-point square, clickable as a whole, around a 26-point circle with the close mark.
class DismissButton final : public QAbstractButton {
public:
    explicit DismissButton(QWidget* parent) : QAbstractButton(parent) {
        setFixedSize(40, 40);
        setToolTip(QStringLiteral("Dismiss (Escape)"));
        setAccessibleName(QStringLiteral("Dismiss message"));
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(white(0.12));
        painter.drawEllipse(QRectF(7, 7, 26, 26));
        design::paintSymbol(painter, "xmark", QRectF(15, 15, 10, 10), Qt::white);
    }
};

} // namespace

QColor hudWarningColor() {
    return QColor(217, 168, 74);
}

HUDNoticeCard::HUDNoticeCard(Content content, QWidget* parent)
    : QWidget(parent), content_(std::move(content)) {
    design::loadDesignFonts();
    setObjectName(QString::fromLatin1(objectNameOfCards));
    setFixedWidth(cardWidth);
    setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 8, 12);
    row->setSpacing(12);
    const bool isError = content_.tone == Tone::error;
    auto* icon = new NoticeIcon(content_.symbol, isError ? content_.warning : white(0.75),
                                isError ? withOpacity(content_.warning, 0.16) : white(0.10), this);
    row->addWidget(icon, 0, Qt::AlignTop);

    // The text column takes the width the icon and the close button leave; wrapped labels are
    // given it, so they ask for the lines they need at that width and no more.
    const int columnWidth = cardWidth - 12 - 8 - 30 - 12 - (content_.dismiss ? 12 + 40 : 0);
    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    auto* title = new QLabel(QString::fromStdString(content_.title), this);
    title->setWordWrap(true);
    title->setFont(design::designFont(14, QFont::DemiBold));
    title->setStyleSheet(QStringLiteral("color: white;"));
    title->setFixedWidth(columnWidth);
    column->addWidget(title);
    detail_ = new QLabel(QString::fromStdString(content_.detail), this);
    detail_->setWordWrap(true);
    detail_->setTextFormat(Qt::PlainText);
    detail_->setFont(design::designFont(13));
    detail_->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 70%);"));
    // At most four lines; a shorter detail takes only the lines it needs.
    detail_->setMaximumHeight(QFontMetrics(detail_->font()).lineSpacing() * 4);
    detail_->setFixedWidth(columnWidth);
    column->addWidget(detail_);
    if (content_.action) {
        column->addSpacing(4);
        actionButton_ = new QPushButton(QString::fromStdString(content_.action->title), this);
        actionButton_->setFont(design::designFont(13, QFont::Medium));
        actionButton_->setCursor(Qt::PointingHandCursor);
        // A bordered button in the card's dark scheme.
        actionButton_->setStyleSheet(
            QStringLiteral("QPushButton { color: white; background: rgba(255, 255, 255, 10%);"
                           " border: 1px solid rgba(255, 255, 255, 28%); border-radius: 6px;"
                           " padding: 3px 10px; }"
                           "QPushButton:hover { background: rgba(255, 255, 255, 16%); }"
                           "QPushButton:pressed { background: rgba(255, 255, 255, 22%); }"));
        connect(actionButton_, &QPushButton::clicked, this, [this] {
            if (content_.action->perform) {
                content_.action->perform();
            }
        });
        column->addWidget(actionButton_, 0, Qt::AlignLeft);
    }
    column->addStretch(1);
    row->addLayout(column, 1);
    if (content_.dismiss) {
        dismissButton_ = new DismissButton(this);
        connect(dismissButton_, &QAbstractButton::clicked, this, [this] { content_.dismiss(); });
        row->addWidget(dismissButton_, 0, Qt::AlignTop);
    }
}

void HUDNoticeCard::setDetail(const std::string& detail) {
    content_.detail = detail;
    detail_->setText(QString::fromStdString(detail));
}

void HUDNoticeCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
    // The thick translucent material over a dark scheme.
    painter.fillPath(card, QColor(36, 36, 40, 232));
    painter.setPen(QPen(white(0.14), 1));
    painter.drawPath(card);
}

MeetingAutoStopNotice::MeetingAutoStopNotice(MeetingAutoStopCountdown countdown,
                                             std::function<void()> keepRecording,
                                             std::function<Date()> now, QWidget* parent)
    : QWidget(parent), countdown_(std::move(countdown)), now_(std::move(now)),
      timer_(new QTimer(this)) {
    card_ = new HUDNoticeCard(
        HUDNoticeCard::Content{
            .symbol = std::string(countdown_.symbol()),
            .tone = HUDNoticeCard::Tone::status,
            .title = countdown_.title(),
            .detail = "Saving notes in " + countdownTimerText(countdown_, now_()),
            .action = HUDNoticeCard::Action{"Keep Recording", std::move(keepRecording)},
            .dismiss = {},
        },
        this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card_);
    timer_->setInterval(250);
    connect(timer_, &QTimer::timeout, this, [this] { tick(); });
    timer_->start();
}

QSize MeetingAutoStopNotice::sizeHint() const {
    return card_->sizeHint();
}

void MeetingAutoStopNotice::tick() {
    card_->setDetail("Saving notes in " + countdownTimerText(countdown_, now_()));
}

void MeetingAutoStopNotice::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    lastAnnouncement_ = meetingAutoStopAnnouncement(countdown_, now_());
    setAccessibleDescription(QString::fromStdString(lastAnnouncement_));
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

} // namespace vell
