#include "VellMac/Shell/MainWindow.hpp"

#include "VellDesign/Assets/Symbols.hpp"
#include "VellMac/Settings/SettingsStore.hpp"
#include "VellMac/Shell/AppContainer.hpp"
#include "VellMac/Shell/AppNotifications.hpp"
#include "VellMac/Shell/PageGround.hpp"
#include "VellMac/Shell/PageTitleBar.hpp"
#include "VellMac/Shell/SidebarRows.hpp"
#include "VellMac/Shell/ThemeEnvironment.hpp"
#include "VellMac/Shell/WindowOpener.hpp"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMenuBar>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace vell {

namespace {

constexpr int sidebarMinimumWidth = 184;
constexpr int sidebarIdealWidth = 200;
constexpr int sidebarMaximumWidth = 260;

int declarationIndex(AppSection section) {
    const auto& all = AppSections::all;
    return static_cast<int>(std::find(all.begin(), all.end(), section) - all.begin());
}

void addSectionItem(QListWidget* list, AppSection section) {
    const SidebarRowContent content = sidebarRowContent(section, design::AppTheme::classic);
    auto* item = new QListWidgetItem(QString::fromStdString(content.accessibilityLabel), list);
    item->setData(Qt::UserRole, declarationIndex(section));
    item->setData(Qt::AccessibleTextRole, QString::fromStdString(content.accessibilityLabel));
    item->setToolTip(QString());
}

} // namespace

QWidget* makePlaceholderPage(std::string title, AppContainer& container, QWidget* parent) {
    auto* ground = new PageGround(container.theme.current(), ScrollBackground::automatic, parent);
    ground->setAccessibleName(QString::fromStdString(title));
    auto* column = new QVBoxLayout(ground);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new PageTitleBar(std::move(title), std::optional<design::KeycapLegend>{},
                                       false, container.theme.current(), ground));
    auto* form = new QScrollArea(ground);
    form->setWidgetResizable(true);
    form->setWidget(new QWidget(form));
    column->addWidget(form, 1);
    ground->adopt(form);
    return ground;
}

MainWindow::MainWindow(AppContainer& container, QWidget* parent)
    : QWidget(parent), container_(container) {
    setObjectName(QString::fromUtf8(WindowOpener::mainWindowIdentifier.data(),
                                    static_cast<int>(WindowOpener::mainWindowIdentifier.size())));
    setWindowTitle(QStringLiteral("Vell One"));
    design::loadDesignFonts();
    setFont(design::designFont(13));
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(760, 460);
    resize(760, 460);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    split_ = new QSplitter(Qt::Horizontal, this);
    split_->setChildrenCollapsible(false);
    split_->setHandleWidth(1);
    sidebar_ = makeSidebar();
    detail_ = new QStackedWidget(split_);
    split_->addWidget(sidebar_);
    split_->addWidget(detail_);
    split_->setStretchFactor(1, 1);
    split_->setSizes({sidebarIdealWidth, 760 - sidebarIdealWidth});
    layout->addWidget(split_);
    // Empty until the application installs its menus in it.
    menuBar_ = new QMenuBar(this);
    layout->setMenuBar(menuBar_);

    if (const auto frame = settingsData(container_.defaults, SettingsKeys::mainWindowFrame)) {
        restoreGeometry(QByteArray(reinterpret_cast<const char*>(frame->data()),
                                   static_cast<qsizetype>(frame->size())));
    }
    sidebarCollapsed_ =
        settingsStoredBool(container_.defaults, SettingsKeys::sidebarCollapsed).value_or(false);
    sidebar_->setVisible(!sidebarCollapsed_);

    AppNotifications::defaultCenter().observeSelectSection(
        this, [this](const std::optional<std::string>& object) { handleSelectSection(object); });
    select(AppSection::dictation);
}

MainWindow::~MainWindow() = default;

QWidget* MainWindow::makeSidebar() {
    auto* sidebar = new QWidget(split_);
    sidebar->setMinimumWidth(sidebarMinimumWidth);
    sidebar->setMaximumWidth(sidebarMaximumWidth);
    auto* column = new QVBoxLayout(sidebar);
    column->setContentsMargins(0, 8, 0, 12);
    column->setSpacing(4);

    list_ = new QListWidget(sidebar);
    list_->setAccessibleName(QStringLiteral("Sections"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setItemDelegate(new SidebarRowDelegate(container_.theme.current(), list_));
    list_->viewport()->setAutoFillBackground(false);
    list_->setStyleSheet(QStringLiteral("QListWidget { background: transparent; }"));
    for (const AppSection section : AppSections::products) {
        addSectionItem(list_, section);
    }
    auto* gap = new QListWidgetItem(list_);
    gap->setFlags(Qt::NoItemFlags);
    for (const AppSection section : AppSections::shaping) {
        addSectionItem(list_, section);
    }
    connect(
        list_, &QListWidget::currentItemChanged, this,
        [this](QListWidgetItem* current, QListWidgetItem* previous) {
            if (current == nullptr || !current->data(Qt::UserRole).isValid()) {
                // The sidebar never offers an empty selection.
                if (previous != nullptr) {
                    list_->setCurrentItem(previous);
                }
                return;
            }
            select(AppSections::all[static_cast<std::size_t>(current->data(Qt::UserRole).toInt())]);
        });
    column->addWidget(list_, 1);

    settingsRow_ = new SidebarSettingsRow(
        [this](SettingsDestination destination) { container_.openSettings(destination); },
        [this] { container_.windowOpener.openScene("support"); }, sidebar);
    column->addWidget(settingsRow_);
    if (container_.pages.sidebarUpdateRow) {
        column->addWidget(container_.pages.sidebarUpdateRow(container_, sidebar));
    }
    return sidebar;
}

void MainWindow::select(AppSection section) {
    selection_ = section;
    for (int row = 0; row < list_->count(); ++row) {
        QListWidgetItem* item = list_->item(row);
        if (item->data(Qt::UserRole).isValid() &&
            item->data(Qt::UserRole).toInt() == declarationIndex(section)) {
            if (list_->currentItem() != item) {
                list_->setCurrentItem(item);
            }
            break;
        }
    }
    detail_->setCurrentWidget(pageFor(section));
}

void MainWindow::handleSelectSection(const std::optional<std::string>& object) {
    if (!object) {
        return;
    }
    if (const auto section = appSectionFromRawValue(*object)) {
        select(*section);
    }
}

QWidget* MainWindow::pageFor(AppSection section) {
    if (const auto found = pages_.find(section); found != pages_.end()) {
        return found->second;
    }
    QWidget* page = nullptr;
    if (const auto factory = container_.pages.main.find(section);
        factory != container_.pages.main.end() && factory->second) {
        page = factory->second(container_, detail_);
    }
    if (page == nullptr) {
        page = makePlaceholderPage(std::string(rawValue(section)), container_, detail_);
    }
    detail_->addWidget(page);
    pages_[section] = page;
    return page;
}

QWidget* MainWindow::currentPage() const {
    return detail_->currentWidget();
}

void MainWindow::setSidebarCollapsed(bool collapsed) {
    sidebarCollapsed_ = collapsed;
    sidebar_->setVisible(!collapsed);
    try {
        container_.defaults.set(SettingsKeys::sidebarCollapsed, collapsed);
    } catch (const SettingsWriteError&) {
        // Kept in memory; the next write saves it.
    }
}

void MainWindow::saveFrame() {
    const QByteArray frame = saveGeometry();
    try {
        container_.defaults.set(SettingsKeys::mainWindowFrame, Bytes(frame.begin(), frame.end()));
    } catch (const SettingsWriteError&) {
        // The frame is not worth more than a log line the store already wrote.
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    saveFrame();
    QWidget::closeEvent(event);
}

} // namespace vell
