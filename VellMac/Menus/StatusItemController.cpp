#include "VellMac/Menus/StatusItemController.hpp"

#include "VellDesign/Assets/Symbols.hpp"
#include "VellDesign/Tokens/BrandTokens.hpp"
#include "VellMac/Settings/AppResources.hpp"
#include "VellMac/UI/PublishedSignal.hpp"

#include <QAction>
#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace vell {

namespace {
QString qs(const std::string& text) {
    return QString::fromStdString(text);
}
} // namespace

StatusItemController::StatusItemController(std::function<StatusMenuState()> readState,
                                           Actions actions,
                                           PublishedProperty<HotkeyListenerStatus>& listenerStatus,
                                           PublishedProperty<bool>& showIcon, QObject* parent)
    : QObject(parent), readState_(std::move(readState)), actions_(std::move(actions)),
      menu_(new QMenu()), tray_(new QSystemTrayIcon(this)) {
    tray_->setContextMenu(menu_);
    tray_->setIcon(statusIcon());
    connect(menu_, &QMenu::aboutToShow, this, &StatusItemController::rebuildMenu);
    // A plain click on the item opens the menu too, as a menu-bar item would.
    connect(tray_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason why) {
                if (why == QSystemTrayIcon::Trigger) {
                    const QRect item = tray_->geometry();
                    menu_->popup(item.isValid() ? item.bottomLeft() : QCursor::pos());
                }
            });
    rebuildMenu();
    observe(listenerStatus, this, [this](const HotkeyListenerStatus& status) {
        tray_->setToolTip(qs(StatusMenu::toolTip(status)));
    });
    observe(showIcon, this, [this](const bool& visible) { tray_->setVisible(visible); });
}

StatusItemController::~StatusItemController() {
    delete menu_;
}

QIcon StatusItemController::statusIcon() {
    const double side = design::BrandTokens::menubar.size;
    if (const auto& resources = AppResources::bundle()) {
        const auto file =
            *resources / (std::string(design::BrandTokens::menubar.templateName) + ".png");
        QPixmap image(QString::fromStdString(file.string()));
        if (!image.isNull()) {
            return QIcon(image);
        }
    }
    QIcon icon;
    for (const double scale : {1.0, 2.0}) {
        QPixmap pixmap(QSize(int(side * scale), int(side * scale)));
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(
            QColor(QString::fromUtf8(design::BrandTokens::accent.light.data(),
                                     qsizetype(design::BrandTokens::accent.light.size()))));
        painter.drawRoundedRect(QRectF(0, 0, side, side), 4, 4);
        design::paintSymbol(painter, "waveform", QRectF(3, 3, side - 6, side - 6), Qt::white);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

void StatusItemController::rebuildMenu() {
    menu_->clear();
    const auto calendar = calendarItems_ ? calendarItems_() : std::vector<StatusMenuItem>{};
    for (const StatusMenuItem& item : StatusMenu::items(readState_(), calendar)) {
        if (item.isSeparator) {
            menu_->addSeparator();
            continue;
        }
        QAction* action = menu_->addAction(qs(item.title));
        action->setEnabled(item.enabled);
        if (item.toolTip) {
            action->setToolTip(qs(*item.toolTip));
        }
        if (item.action != StatusMenuAction::none) {
            connect(action, &QAction::triggered, this,
                    [this, which = item.action] { perform(which); });
        }
    }
    menu_->setToolTipsVisible(true);
}

void StatusItemController::perform(StatusMenuAction action) {
    auto run = [](const std::function<void()>& f) {
        if (f) {
            f();
        }
    };
    const StatusMenuState state = readState_();
    switch (action) {
    case StatusMenuAction::toggleDictation: {
        if (!state.hasCompletedOnboarding) {
            return;
        }
        menu_->close();
        switch (state.phase.phaseCase()) {
        case DictationPhase::Case::idle:
        case DictationPhase::Case::succeeded:
        case DictationPhase::Case::failed:
            run(actions_.beginHandsFreeDictation);
            break;
        case DictationPhase::Case::recording:
            run(actions_.stopAndProcess);
            break;
        case DictationPhase::Case::arming:
        case DictationPhase::Case::processing:
            break;
        }
        return;
    }
    case StatusMenuAction::copyLatestTranscript:
        if (actions_.copyTranscript) {
            actions_.copyTranscript(state.lastTranscript);
        }
        return;
    case StatusMenuAction::toggleMeetingCapture:
        if (state.hasCompletedOnboarding) {
            run(actions_.toggleMeetingCapture);
        }
        return;
    case StatusMenuAction::toggleMeetingPause:
        run(actions_.toggleMeetingPause);
        return;
    case StatusMenuAction::openWindow:
        run(actions_.openMainWindow);
        return;
    case StatusMenuAction::showSettings:
        run(actions_.openSettings);
        return;
    case StatusMenuAction::contactSupport:
        run(actions_.openSupport);
        return;
    case StatusMenuAction::quitApp:
        run(actions_.quit);
        return;
    case StatusMenuAction::none:
        return;
    }
}

} // namespace vell
