#include "VellDesign/Widgets/PaginatedCardSectionWidget.hpp"

#include "VellDesign/Assets/Symbols.hpp"
#include "VellDesign/Motion/Scheduler.hpp"
#include "VellDesign/Painting/Painting.hpp"
#include "VellDesign/Widgets/ListWidgets.hpp"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace vell::design {

namespace {
QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

QLabel* secondaryText(const std::string& text, const DesignEnvironment& environment) {
    auto* label = new QLabel(qs(text));
    label->setFont(designFont(13));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText,
                     toQColor(VellSurface::color(VellSurfaceRole::secondary, environment)));
    label->setPalette(palette);
    return label;
}

// A small indeterminate ring.
class Spinner final : public QWidget {
public:
    explicit Spinner(const DesignEnvironment& environment) : environment_(environment) {
        setFixedSize(14, 14);
        timer_.setInterval(16);
        connect(&timer_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
        timer_.start();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(7, 7);
        p.rotate(std::fmod(applicationScheduler().now() * 360.0, 360.0));
        p.setPen(QPen(toQColor(VellSurface::color(VellSurfaceRole::secondary, environment_)), 1.6,
                      Qt::SolidLine, Qt::RoundCap));
        p.drawArc(QRectF(-5, -5, 10, 10), 0, 270 * 16);
    }

private:
    DesignEnvironment environment_;
    QTimer timer_;
};

// A small spinner and a text.
QWidget* progressRow(const std::string& text, const DesignEnvironment& environment) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* spinner = new Spinner(environment);
    layout->addWidget(spinner);
    layout->addWidget(secondaryText(text, environment), 1);
    row->setAccessibleName(qs(text));
    return row;
}
} // namespace

PaginatedCardSectionWidget::PaginatedCardSectionWidget(PaginatedCardCopy copy,
                                                       std::function<QWidget*(std::size_t)> row,
                                                       std::function<void()> loadMore,
                                                       DesignEnvironment environment,
                                                       QWidget* parent)
    : QWidget(parent), copy_(std::move(copy)), row_(std::move(row)), environment_(environment),
      footer_(std::move(loadMore)), layout_(new QVBoxLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
}

void PaginatedCardSectionWidget::setItems(std::vector<std::string> ids, PaginationState state) {
    while (QLayoutItem* item = layout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    footerRow_ = nullptr;
    // The card's title is always shown, as typed.
    auto* header = new QLabel(qs(copy_.title));
    header->setFont(designFont(13, QFont::DemiBold));
    QPalette headerPalette = header->palette();
    headerPalette.setColor(QPalette::WindowText,
                           toQColor(VellSurface::color(VellSurfaceRole::ink, environment_)));
    header->setPalette(headerPalette);
    header->setContentsMargins(
        int(GroupedCardMetrics::horizontalInset + GroupedCardMetrics::contentInset), 6, 0, 4);
    layout_->addWidget(header);
    rows_ = paginatedRows(ids, state);
    for (const auto& entry : rows_) {
        QWidget* content = nullptr;
        switch (entry.kind) {
        case PaginatedRow::Kind::item:
            content = row_(entry.itemIndex);
            break;
        case PaginatedRow::Kind::placeholder: {
            // Laid out but not drawn, and silent: the card holds the place of what comes.
            content = new EmptyRowWidget(copy_.emptyTitle, copy_.emptyMessage, environment_);
            auto* hidden = new QGraphicsOpacityEffect(content);
            hidden->setOpacity(0);
            content->setGraphicsEffect(hidden);
            content->setAccessibleName(QString());
            break;
        }
        case PaginatedRow::Kind::loading:
            content = progressRow(copy_.loading, environment_);
            break;
        case PaginatedRow::Kind::empty:
            content = new EmptyRowWidget(copy_.emptyTitle, copy_.emptyMessage, environment_);
            break;
        case PaginatedRow::Kind::loadingMore:
            content = progressRow(copy_.loadingMore, environment_);
            break;
        case PaginatedRow::Kind::windowLimit:
            content = secondaryText(copy_.windowLimit, environment_);
            break;
        }
        auto* cardRow = new GroupedCardRow(content, entry.position, environment_);
        if (entry.kind == PaginatedRow::Kind::loadingMore) {
            footerRow_ = cardRow;
        }
        layout_->addWidget(cardRow);
    }
    layout_->addStretch(1);
    followScrolling();
    // After this layout pass: a short list shows its footer at once.
    QTimer::singleShot(0, this, [this] { checkFooter(); });
}

void PaginatedCardSectionWidget::checkFooter() {
    footer_.update(footerRow_ && footerRow_->isVisible() && !footerRow_->visibleRegion().isEmpty());
}

void PaginatedCardSectionWidget::followScrolling() {
    if (following_) {
        return;
    }
    for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(ancestor)) {
            connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this,
                    [this] { checkFooter(); });
            following_ = true;
            return;
        }
    }
}

bool PaginatedCardSectionWidget::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) {
        followScrolling();
    }
    return QWidget::event(event);
}

} // namespace vell::design
