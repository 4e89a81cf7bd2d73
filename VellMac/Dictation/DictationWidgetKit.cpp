#include "VellMac/Dictation/DictationWidgetKit.hpp"

#include "VellDesign/Assets/Symbols.hpp"
#include "VellDesign/Painting/Painting.hpp"
#include "VellDesign/Widgets/ListWidgets.hpp"
#include "VellMac/Dictation/DictationScreensModel.hpp"
#include "VellMac/UI/PublishedSignal.hpp"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QIcon>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vell::dictation_ui {

using design::DesignEnvironment;
using design::VellSurfaceRole;

void observeModel(DictationScreensModel& model, QObject* owner, std::function<void()> refresh) {
    auto pending = std::make_shared<bool>(false);
    new vell::detail::SubscriptionHolder(
        owner, model.subscribeChanges([owner, pending, refresh = std::move(refresh)] {
            if (std::exchange(*pending, true)) {
                return;
            }
            QMetaObject::invokeMethod(
                owner,
                [pending, refresh] {
                    *pending = false;
                    refresh();
                },
                Qt::QueuedConnection);
        }));
}

QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QColor roleColor(VellSurfaceRole role, const DesignEnvironment& environment) {
    return design::toQColor(design::VellSurface::color(role, environment));
}

QLabel* textLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    label->setForegroundRole(QPalette::WindowText);
    label->setTextFormat(Qt::PlainText);
    return label;
}

void applyEnvironmentPalette(QWidget* widget, const DesignEnvironment& environment) {
    QPalette palette = widget->palette();
    const QColor page = roleColor(VellSurfaceRole::page, environment);
    const QColor ink = roleColor(VellSurfaceRole::ink, environment);
    // Controls need opaque fills: the classic card is a wash over the page.
    const QColor wash = roleColor(VellSurfaceRole::card, environment);
    const double a = wash.alphaF();
    const QColor card = QColor::fromRgbF(float(wash.redF() * a + page.redF() * (1 - a)),
                                         float(wash.greenF() * a + page.greenF() * (1 - a)),
                                         float(wash.blueF() * a + page.blueF() * (1 - a)));
    const QColor secondary = roleColor(VellSurfaceRole::secondary, environment);
    palette.setColor(QPalette::Window, page);
    palette.setColor(QPalette::WindowText, ink);
    palette.setColor(QPalette::Text, ink);
    palette.setColor(QPalette::ButtonText, ink);
    palette.setColor(QPalette::Base, card);
    palette.setColor(QPalette::AlternateBase, card);
    palette.setColor(QPalette::Button, card);
    palette.setColor(QPalette::PlaceholderText, secondary);
    palette.setColor(QPalette::ToolTipBase, card);
    palette.setColor(QPalette::ToolTipText, ink);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

SymbolIcon::SymbolIcon(std::string symbol, QColor color, int size, QWidget* parent)
    : QWidget(parent), symbol_(std::move(symbol)), color_(color), size_(size) {
    setFixedSize(size, size);
}

void SymbolIcon::setSymbol(std::string symbol, QColor color) {
    symbol_ = std::move(symbol);
    color_ = color;
    update();
}

void SymbolIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    design::paintSymbol(painter, symbol_, QRectF(rect()), color_);
}

SymbolLabel::SymbolLabel(std::string symbol, const QString& text, const QFont& font,
                         const QColor& color, QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    icon_ = new SymbolIcon(std::move(symbol), color, font.pixelSize() + 2, this);
    label_ = textLabel(text, font, color, this);
    label_->setWordWrap(true);
    layout->addWidget(icon_, 0, Qt::AlignTop);
    layout->addWidget(label_, 1);
    setAccessibleName(text);
}

void SymbolLabel::setText(const QString& text) {
    label_->setText(text);
    setAccessibleName(text);
}

QIcon symbolIcon(std::string_view symbol, const QColor& color) {
    QPixmap pixmap(32, 32);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    design::paintSymbol(painter, symbol, QRectF(1, 1, 14, 14), color);
    painter.end();
    return QIcon(pixmap);
}

QWidget* groupedCard(const std::vector<QWidget*>& rows, const DesignEnvironment& environment,
                     QWidget* parent) {
    auto* card = new QWidget(parent);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        layout->addWidget(new design::GroupedCardRow(
            rows[i], design::groupedCardPosition(long(i), long(rows.size())), environment, card));
    }
    return card;
}

QLabel* sectionHeader(const QString& text, const DesignEnvironment& environment, QWidget* parent) {
    auto* label = textLabel(text, design::designFont(11, QFont::DemiBold),
                            roleColor(VellSurfaceRole::secondary, environment), parent);
    label->setContentsMargins(int(design::GroupedCardMetrics::horizontalInset) + 4, 12, 20, 4);
    return label;
}

QLabel* sectionFooter(const QString& text, const DesignEnvironment& environment, QWidget* parent) {
    auto* label = textLabel(text, design::designFont(11),
                            roleColor(VellSurfaceRole::secondary, environment), parent);
    label->setWordWrap(true);
    label->setContentsMargins(int(design::GroupedCardMetrics::horizontalInset) + 4, 4, 24, 4);
    return label;
}

QWidget* messageRow(const QString& text, const DesignEnvironment& environment, QWidget* parent) {
    return new SymbolLabel("exclamationmark.circle", text, design::designFont(12),
                           roleColor(VellSurfaceRole::secondary, environment), parent);
}

PageFrame::PageFrame(const QString& title, const DesignEnvironment& environment, QWidget* parent)
    : QWidget(parent), environment_(environment) {
    design::loadDesignFonts();
    applyEnvironmentPalette(this, environment);
    setWindowTitle(title);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    titleRow_ = new QHBoxLayout;
    titleRow_->setContentsMargins(20, 12, 16, 8);
    titleRow_->setSpacing(10);
    auto* heading = textLabel(title, design::designFont(15, QFont::DemiBold),
                              roleColor(VellSurfaceRole::ink, environment), this);
    heading->setAccessibleName(title);
    titleRow_->addWidget(heading);
    titleRow_->addStretch(1);
    toolbar_ = new QHBoxLayout;
    toolbar_->setSpacing(8);
    titleRow_->addLayout(toolbar_);
    outer->addLayout(titleRow_);

    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setAccessibleName(title);
    auto* column = new QWidget;
    applyEnvironmentPalette(column, environment);
    content_ = new QVBoxLayout(column);
    content_->setContentsMargins(0, 4, 0, 20);
    content_->setSpacing(4);
    scroll_->setWidget(column);
    applyEnvironmentPalette(scroll_->viewport(), environment);
    outer->addWidget(scroll_, 1);
}

void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

void PageFrame::clearContent() {
    clearLayout(content_);
}

QMessageBox* removalDialog(QWidget* parent, const QString& title, const QString& message,
                           const QString& destructiveTitle, std::function<void()> confirmed,
                           std::function<void()> finished) {
    auto* box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(title);
    box->setText(title);
    box->setInformativeText(message);
    box->setIcon(QMessageBox::Warning);
    QPushButton* destructive = box->addButton(destructiveTitle, QMessageBox::DestructiveRole);
    destructive->setAccessibleName(destructiveTitle);
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    cancel->setAccessibleName(QStringLiteral("Cancel"));
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    QObject::connect(
        box, &QMessageBox::finished, box,
        [box, destructive, confirmed = std::move(confirmed), finished = std::move(finished)](int) {
            if (box->clickedButton() == destructive && confirmed) {
                confirmed();
            }
            if (finished) {
                finished();
            }
        });
    box->setWindowModality(Qt::WindowModal);
    box->open();
    return box;
}

} // namespace vell::dictation_ui
