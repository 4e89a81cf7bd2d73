#include "VellDesign/Widgets/ChooserWidget.hpp"

#include "VellDesign/Assets/Symbols.hpp"
#include "VellDesign/Painting/Painting.hpp"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace vell::design {

namespace {
QString qs(const std::string& text) {
    return QString::fromStdString(text);
}
constexpr int optionIndexRole = Qt::UserRole + 1;
constexpr int highlightRole = Qt::UserRole + 2;
constexpr int unavailableRole = Qt::UserRole + 3;

// A row: the title, and under it the option's highlight line in the small secondary style; a
// section title in small bold type. Unavailable options are dimmed.
class OptionDelegate final : public QStyledItemDelegate {
public:
    OptionDelegate(DesignEnvironment environment, QObject* parent)
        : QStyledItemDelegate(parent), env(environment) {}
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        if (!index.data(optionIndexRole).isValid()) {
            return {0, 24};
        }
        return {0, index.data(highlightRole).isValid() ? 38 : 26};
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(option.rect).adjusted(6, 1, -6, -1);
        if (!index.data(optionIndexRole).isValid()) {
            p->setFont(designFont(11, QFont::DemiBold));
            p->setPen(toQColor(systemColor(SystemColor::secondaryLabel, env.scheme)));
            p->drawText(box.adjusted(6, 0, 0, -2), Qt::AlignLeft | Qt::AlignBottom,
                        index.data(Qt::DisplayRole).toString());
            p->restore();
            return;
        }
        const bool selected = option.state & QStyle::State_Selected;
        if (selected) {
            QPainterPath path;
            path.addRoundedRect(box, 5, 5);
            p->fillPath(path, toQColor(ProductPalette::of(VellProduct::dictation).b));
        }
        const bool unavailable = index.data(unavailableRole).toBool();
        QColor title = selected ? QColor(Qt::white)
                                : toQColor(systemColor(unavailable ? SystemColor::tertiaryLabel
                                                                   : SystemColor::label,
                                                       env.scheme));
        const QRectF text = box.adjusted(8, 4, -8, -4);
        p->setFont(designFont(13));
        p->setPen(title);
        p->drawText(text, Qt::AlignLeft | Qt::AlignTop, index.data(Qt::DisplayRole).toString());
        if (index.data(highlightRole).isValid()) {
            p->setFont(designFont(10, QFont::Medium));
            QColor secondary = selected
                                   ? QColor(255, 255, 255, 200)
                                   : toQColor(systemColor(SystemColor::secondaryLabel, env.scheme));
            p->setPen(secondary);
            p->drawText(text, Qt::AlignLeft | Qt::AlignBottom,
                        index.data(highlightRole).toString());
        }
        p->restore();
    }

private:
    DesignEnvironment env;
};
} // namespace

ChooserWidget::ChooserWidget(QString label, double listWidth, QString placeholder,
                             std::vector<Option> options, std::function<std::string()> selection,
                             std::function<void(const std::string&)> select,
                             std::function<QWidget*(const Option&)> detail,
                             DesignEnvironment environment, QWidget* parent)
    : QPushButton(parent), state_(std::move(options), placeholder.toStdString(),
                                  std::move(selection), std::move(select)),
      listWidth_(listWidth), environment_(environment), detail_(std::move(detail)) {
    setAccessibleName(label);
    setWhatsThis(QStringLiteral("Opens the list of options"));
    setFont(designFont(13));
    connect(this, &QPushButton::clicked, this, [this] { toggle(); });
    syncWithState();
}

ChooserWidget::~ChooserWidget() {
    delete panel_;
}

QSize ChooserWidget::sizeHint() const {
    const double text = QFontMetricsF(font()).horizontalAdvance(qs(state_.currentTitle()));
    return {int(std::ceil(text)) + 6 + 10 + 20, 24};
}

void ChooserWidget::paintEvent(QPaintEvent* event) {
    QPushButton::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(font());
    p.setPen(palette().color(QPalette::ButtonText));
    const QRectF inner = QRectF(rect()).adjusted(10, 0, -10, 0);
    p.drawText(inner.adjusted(0, 0, -16, 0), Qt::AlignVCenter | Qt::AlignLeft,
               qs(state_.currentTitle()));
    paintSymbol(p, "chevron.up.chevron.down",
                QRectF(inner.right() - 10, height() / 2.0 - 5, 10, 10),
                toQColor(systemColor(SystemColor::secondaryLabel, environment_.scheme)));
}

void ChooserWidget::syncWithState() {
    setAccessibleDescription(qs(state_.currentTitle()));
    setText(QString()); // the title is painted, beside the chevron
    updateGeometry();
    update();
}

void ChooserWidget::toggle() {
    state_.press();
    if (state_.isPresented()) {
        buildPanel();
        panel_->move(mapToGlobal(QPoint(0, height())));
        panel_->show();
        list_->setFocus();
    } else if (panel_) {
        panel_->hide();
    }
}

void ChooserWidget::buildPanel() {
    delete panel_;
    panel_ = new QFrame(nullptr, Qt::Popup);
    panel_->setFrameShape(QFrame::StyledPanel);
    panel_->setFixedSize(int(listWidth_ + 220), int(state_.panelHeight()));
    panelLayout_ = new QHBoxLayout(panel_);
    panelLayout_->setContentsMargins(0, 0, 0, 0);
    panelLayout_->setSpacing(0);
    list_ = new QListWidget(panel_);
    list_->setFixedWidth(int(listWidth_));
    list_->setMouseTracking(true);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setItemDelegate(new OptionDelegate(environment_, list_));
    // The panel is a window of its own, so it takes the scheme's colours itself.
    QPalette panelPalette = panel_->palette();
    panelPalette.setColor(QPalette::Window, toQColor(systemColor(SystemColor::windowBackground,
                                                                 environment_.scheme)));
    panelPalette.setColor(
        QPalette::Base, toQColor(systemColor(SystemColor::controlBackground, environment_.scheme)));
    panelPalette.setColor(QPalette::WindowText,
                          toQColor(systemColor(SystemColor::label, environment_.scheme)));
    panelPalette.setColor(QPalette::Text,
                          toQColor(systemColor(SystemColor::label, environment_.scheme)));
    panel_->setPalette(panelPalette);
    panel_->setAutoFillBackground(true);
    list_->setFont(designFont(13));
    list_->installEventFilter(this);
    const auto& options = state_.options();
    auto addOption = [&](std::size_t index) {
        const Option& option = options[index];
        auto* item = new QListWidgetItem(qs(option.title), list_);
        item->setData(optionIndexRole, int(index));
        if (option.highlight) {
            item->setData(highlightRole, qs(*option.highlight));
        }
        item->setData(unavailableRole, option.unavailableReason.has_value());
        // The two lines are one element to accessibility.
        item->setData(Qt::AccessibleTextRole, option.highlight
                                                  ? qs(option.title) + ", " + qs(*option.highlight)
                                                  : qs(option.title));
    };
    const auto titles = state_.groupTitles();
    if (titles.empty()) {
        for (std::size_t i = 0; i < options.size(); ++i) {
            addOption(i);
        }
    } else {
        for (const auto& title : titles) {
            auto* header = new QListWidgetItem(qs(title), list_);
            header->setFlags(Qt::NoItemFlags);
            header->setFont(designFont(11, QFont::DemiBold));
            for (std::size_t i = 0; i < options.size(); ++i) {
                if (options[i].groupTitle.value_or("Other") == title) {
                    addOption(i);
                }
            }
        }
    }
    auto* divider = new QWidget(panel_);
    divider->setFixedWidth(1);
    divider->setAutoFillBackground(true);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::Window,
                            toQColor(systemColor(SystemColor::separator, environment_.scheme)));
    divider->setPalette(dividerPalette);
    panelLayout_->addWidget(list_);
    panelLayout_->addWidget(divider);
    // The list's selection follows the highlight; the highlight follows the list and the mouse.
    if (const Option* highlighted = state_.highlightedOption()) {
        for (int row = 0; row < list_->count(); ++row) {
            QListWidgetItem* item = list_->item(row);
            if (item->data(optionIndexRole).isValid() &&
                &options[std::size_t(item->data(optionIndexRole).toInt())] == highlighted) {
                list_->setCurrentItem(item);
                break;
            }
        }
    }
    connect(list_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (item && item->data(optionIndexRole).isValid()) {
            state_.highlight(state_.options()[std::size_t(item->data(optionIndexRole).toInt())].id);
            showDetail();
        }
    });
    connect(list_, &QListWidget::itemEntered, this, [this](QListWidgetItem* item) {
        if (item->data(optionIndexRole).isValid()) {
            list_->setCurrentItem(item);
        }
    });
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        if (item->data(optionIndexRole).isValid()) {
            state_.choose(state_.options()[std::size_t(item->data(optionIndexRole).toInt())]);
            syncWithState();
            if (!state_.isPresented()) {
                panel_->hide();
            }
        }
    });
    showDetail();
}

void ChooserWidget::showDetail() {
    delete detailPane_;
    detailPane_ = nullptr;
    shownDetail_ = state_.detailOption();
    if (shownDetail_ && detail_) {
        detailPane_ = new QWidget(panel_);
        auto* layout = new QVBoxLayout(detailPane_);
        layout->setContentsMargins(12, 12, 12, 12);
        layout->addWidget(detail_(*shownDetail_));
        layout->addStretch(1);
        panelLayout_->addWidget(detailPane_, 1);
    }
}

bool ChooserWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const auto key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Handled in every case, also with nothing or an unavailable option highlighted.
            state_.returnKey();
            syncWithState();
            if (!state_.isPresented()) {
                panel_->hide();
            }
            return true;
        }
        if (key == Qt::Key_Escape) {
            state_.dismiss();
            panel_->hide();
            return true;
        }
    }
    if (watched == list_ && event->type() == QEvent::Hide && state_.isPresented() && panel_ &&
        !panel_->isVisible()) {
        state_.dismiss(); // the platform closed the popup (a click outside)
    }
    return QPushButton::eventFilter(watched, event);
}

} // namespace vell::design
