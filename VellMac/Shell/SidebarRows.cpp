#include "VellMac/Shell/SidebarRows.hpp"

#include "VellDesign/Assets/Symbols.hpp"
#include "VellDesign/Painting/Painting.hpp"
#include "VellDesign/Widgets/ListWidgets.hpp"
#include "VellMac/Shell/ShellSymbols.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace vell {

double sidebarOrbSide(SidebarRowSize size) {
    switch (size) {
    case SidebarRowSize::small:
        return 13;
    case SidebarRowSize::large:
        return 18;
    case SidebarRowSize::medium:
        break;
    }
    return 15;
}

SidebarRowContent sidebarRowContent(AppSection section, design::AppTheme theme) {
    SidebarRowContent content;
    content.title = std::string(rawValue(section));
    content.showsBeta = section == AppSection::commands;
    content.accessibilityLabel = content.showsBeta ? content.title + ", Beta" : content.title;
    if (theme == design::AppTheme::orb) {
        content.orb = orbProduct(section);
    }
    content.symbol = std::string(symbol(section));
    return content;
}

SidebarRowDelegate::SidebarRowDelegate(const design::DesignEnvironment& environment,
                                       QObject* parent)
    : QStyledItemDelegate(parent), environment_(environment) {}

QSize SidebarRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    if (!index.data(Qt::UserRole).isValid()) {
        return {0, 12}; // the gap between the two groups
    }
    return {180, 30};
}

void SidebarRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    const QVariant stored = index.data(Qt::UserRole);
    if (!stored.isValid()) {
        return;
    }
    const auto section = AppSections::all[static_cast<std::size_t>(stored.toInt())];
    const SidebarRowContent content = sidebarRowContent(section, environment_.theme);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF row = QRectF(option.rect).adjusted(8, 1, -8, -1);
    if (option.state & QStyle::State_Selected) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(option.palette.color(QPalette::Highlight));
        painter->drawRoundedRect(row, 6, 6);
    }
    const QColor ink = option.palette.color(QPalette::WindowText);
    const double side = sidebarOrbSide(SidebarRowSize::medium);
    const QRectF icon(row.left() + 8, row.center().y() - side / 2, side, side);
    if (content.orb) {
        design::paintOrb(*painter, icon, design::stillOrbFrame(*content.orb, design::OrbMode::rest),
                         environment_);
    } else {
        paintShellSymbol(*painter, content.symbol, icon, ink);
    }
    const QRectF text(icon.right() + 8, row.top(), row.right() - icon.right() - 16, row.height());
    painter->setFont(design::designFont(13));
    painter->setPen(ink);
    painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                      QString::fromStdString(content.title));
    if (content.showsBeta) {
        QColor secondary = ink;
        secondary.setAlphaF(0.55);
        painter->setPen(secondary);
        painter->setFont(design::designFont(10));
        painter->drawText(text, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Beta"));
    }
    painter->restore();
}

SidebarSettingsRow::SidebarSettingsRow(std::function<void(SettingsDestination)> openSettings,
                                       std::function<void()> openSupport, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 0, 20, 0);
    row->setSpacing(8);

    auto* settings = new QPushButton(QStringLiteral("Settings"), this);
    settings->setFlat(true);
    settings->setMinimumHeight(28);
    settings->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    settings->setStyleSheet(QStringLiteral("text-align: left; padding-left: 0; border: none;"));
    settings->setAccessibleDescription(QStringLiteral("Opens Settings"));
    settings->setCursor(Qt::PointingHandCursor);
    connect(settings, &QPushButton::clicked, this,
            [openSettings] { openSettings(SettingsDestination::current); });
    settings_ = settings;

    auto* support = new QToolButton(this);
    support->setAutoRaise(true);
    support->setFixedSize(28, 28);
    support->setToolTip(QStringLiteral("Support & Feedback"));
    support->setAccessibleName(QStringLiteral("Support and Feedback"));
    support->setAccessibleDescription(
        QStringLiteral("Opens a window to send a message to our team"));
    connect(support, &QToolButton::clicked, this, [openSupport] { openSupport(); });
    support_ = support;

    row->addWidget(settings, 1);
    row->addWidget(support, 0);
    refreshIcons();
}

void SidebarSettingsRow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) {
        refreshIcons();
    }
    QWidget::changeEvent(event);
}

void SidebarSettingsRow::refreshIcons() {
    const QColor ink = palette().color(QPalette::WindowText);
    settings_->setIcon(symbolIcon("gearshape", ink));
    support_->setIcon(symbolIcon("ladybug", ink));
}

AmbientPreparationContent ambientPreparationContent(const PreparationSummary& summary) {
    AmbientPreparationContent content;
    using Kind = PreparationSummary::Kind;
    switch (summary.kind) {
    case Kind::downloading:
        content.symbol = "arrow.down.circle";
        break;
    case Kind::verifying:
        content.symbol = "checkmark.shield";
        break;
    case Kind::warming:
        content.symbol = "bolt.circle";
        break;
    case Kind::failed:
        content.symbol = "exclamationmark.triangle";
        break;
    }
    content.headline = summary.headline;
    if (summary.detail) {
        content.detail = *summary.detail;
    } else {
        content.detail =
            summary.blocksDictation ? "Dictation starts when this finishes." : "Preparing locally";
    }
    if (summary.kind == Kind::failed) {
        content.trailing = AmbientPreparationContent::Trailing::failed;
    } else if (summary.fractionCompleted) {
        content.trailing = AmbientPreparationContent::Trailing::progressBar;
        content.fraction = summary.fractionCompleted;
    }
    return content;
}

AmbientPreparationRow::AmbientPreparationRow(const PreparationSummary& summary,
                                             const design::DesignEnvironment& environment,
                                             QWidget* parent)
    : QWidget(parent), content_(ambientPreparationContent(summary)) {
    auto* row = new QHBoxLayout(this);
    auto* symbolLabel = new QLabel(this);
    symbolLabel->setPixmap(
        symbolIcon(content_.symbol, palette().color(QPalette::PlaceholderText)).pixmap(16, 16));
    row->addWidget(symbolLabel);
    auto* texts = new QVBoxLayout;
    auto* headline = new QLabel(QString::fromStdString(content_.headline), this);
    auto* detail = new QLabel(QString::fromStdString(content_.detail), this);
    detail->setForegroundRole(QPalette::PlaceholderText);
    texts->addWidget(headline);
    texts->addWidget(detail);
    row->addLayout(texts);
    row->addStretch(1);
    switch (content_.trailing) {
    case AmbientPreparationContent::Trailing::failed:
        row->addWidget(new design::StatusLineWidget("Failed", "exclamationmark.triangle",
                                                    design::BadgeTone::warning, environment, this));
        break;
    case AmbientPreparationContent::Trailing::progressBar: {
        auto* bar = new QProgressBar(this);
        bar->setRange(0, 1000);
        bar->setValue(static_cast<int>(*content_.fraction * 1000));
        bar->setTextVisible(false);
        bar->setFixedWidth(88);
        row->addWidget(bar);
        break;
    }
    case AmbientPreparationContent::Trailing::spinner: {
        auto* busy = new QProgressBar(this);
        busy->setRange(0, 0);
        busy->setTextVisible(false);
        busy->setFixedSize(16, 16);
        row->addWidget(busy);
        break;
    }
    }
    // One element to a screen reader: symbol, headline, detail and status together.
    setAccessibleName(QString::fromStdString(
        content_.headline + ", " + content_.detail +
        (content_.trailing == AmbientPreparationContent::Trailing::failed ? ", Failed" : "")));
}

} // namespace vell
