#include "VellMac/Shell/SettingsWindow.hpp"

#include "VellDesign/Assets/Symbols.hpp"
#include "VellMac/Shell/AppContainer.hpp"
#include "VellMac/Shell/SettingsNavigation.hpp"
#include "VellMac/Shell/ShellSymbols.hpp"
#include "VellMac/Shell/ThemeEnvironment.hpp"
#include "VellMac/UI/PublishedSignal.hpp"

#include <QButtonGroup>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vell {

namespace {

int tabIndex(SettingsSection section) {
    return static_cast<int>(
        std::find(allSettingsSections.begin(), allSettingsSections.end(), section) -
        allSettingsSections.begin());
}

QWidget* placeholderPane(SettingsSection section, QWidget* parent) {
    auto* pane = new QWidget(parent);
    auto* column = new QVBoxLayout(pane);
    auto* title = new QLabel(
        QString::fromUtf8(rawValue(section).data(), static_cast<int>(rawValue(section).size())),
        pane);
    title->setFont(design::designFont(13, QFont::DemiBold));
    column->addWidget(title);
    column->addStretch(1);
    return pane;
}

} // namespace

SettingsWindow::SettingsWindow(AppContainer& container, QWidget* parent)
    : QWidget(parent), container_(container) {
    design::loadDesignFonts();
    setFont(design::designFont(13));
    setObjectName(QStringLiteral("VellSettingsWindow"));
    setWindowTitle(QStringLiteral("Settings"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 0, 8, 8);
    bar->setSpacing(2);
    bar->addStretch(1);
    group_ = new QButtonGroup(this);
    group_->setExclusive(true);
    stack_ = new QStackedWidget(this);
    stack_->setFixedSize(760, 460);
    for (const SettingsSection section : allSettingsSections) {
        auto* tab = new QToolButton(this);
        tab->setText(QString::fromUtf8(rawValue(section).data(),
                                       static_cast<int>(rawValue(section).size())));
        tab->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        tab->setCheckable(true);
        tab->setAutoRaise(true);
        tab->setIconSize(QSize(20, 20));
        tab->setMinimumWidth(72);
        tab->setFont(design::designFont(11));
        group_->addButton(tab, tabIndex(section));
        bar->addWidget(tab);
        tabs_[section] = tab;

        auto* slot = new QWidget(stack_);
        auto* slotLayout = new QVBoxLayout(slot);
        slotLayout->setContentsMargins(0, 0, 0, 0);
        slots_[section] = slot;
        stack_->addWidget(slot);
    }
    bar->addStretch(1);
    layout->addLayout(bar);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    layout->addWidget(line);
    layout->addWidget(stack_, 0, Qt::AlignCenter);
    refreshIcons();
    adjustSize();

    showTab(container_.settingsNavigation.selection());
    connect(group_, &QButtonGroup::idClicked, this, [this](int index) {
        // The tab follows the navigation, which stores every selection.
        container_.settingsNavigation.select(allSettingsSections[static_cast<std::size_t>(index)]);
    });
    new detail::SubscriptionHolder(
        this, container_.settingsNavigation.subscribe(
                  [this](const SettingsSection& section) { showTab(section); }));
}

SettingsWindow::~SettingsWindow() = default;

QWidget* SettingsWindow::pane(SettingsSection section) {
    if (const auto found = panes_.find(section); found != panes_.end()) {
        return found->second;
    }
    QWidget* slot = slots_.at(section);
    QWidget* built = nullptr;
    if (const auto factory = container_.pages.settings.find(section);
        factory != container_.pages.settings.end() && factory->second) {
        built = factory->second(container_, slot);
    }
    if (built == nullptr) {
        built = placeholderPane(section, slot);
    }
    slot->layout()->addWidget(built);
    panes_[section] = built;
    return built;
}

void SettingsWindow::showTab(SettingsSection section) {
    shown_ = section;
    pane(section);
    tabs_.at(section)->setChecked(true);
    stack_->setCurrentWidget(slots_.at(section));
}

void SettingsWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) {
        refreshIcons();
    }
    QWidget::changeEvent(event);
}

void SettingsWindow::refreshIcons() {
    const QColor ink = palette().color(QPalette::WindowText);
    for (const SettingsSection section : allSettingsSections) {
        tabs_.at(section)->setIcon(symbolIcon(symbol(section), ink, 20));
    }
}

} // namespace vell
